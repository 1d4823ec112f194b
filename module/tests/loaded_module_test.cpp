// libimq52800.so loaded the way the host loads it: through the package loader, by file name;
// with its language resource module (libimq52800_<language>.qm, installed by the loader with the
// module and removed with it) and without one (the module's own Portuguese stands).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <cstdint>
#include <optional>

#include "apps/server/testing/serverprocess.h"
#include "base/translate.h"
#include "host/core/settings.h"
#include "host/widgets/btnpesquisa.h"
#include "host/widgets/buttonflat.h"
#include "host/widgets/opendialog.h"
#include "host/widgets/packageloader.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/tests/deadserver.h"
#include "host/widgets/tests/recordingdialog.h"
#include "quotes/conversions.h"

using imq::widgets::TPackage;

namespace {

// The same path serves the loader and the mapped() probe, so both speak of the same file.
const std::string kModule = std::string(IMQ_PLUGIN_DIR) + "/libimq52800.so";

// Gives the module what it needs from a host: a main window with an MDI area and an installed
// IHostUi. A test loads the module itself, and TearDown takes things apart in a fixed order:
// screens, module, host.
class LoadedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    pointServerAtDeadPort();
    window.setCentralWidget(area);
    window.resize(1100, 700);
    window.show();
    previous = imq::setHostUi(&hostUi);
  }
  void TearDown() override {
    // The screens' destructors and virtual tables lie in the library, so they must be gone before
    // module.reset() unmaps it. The host is replaced last, so it is still installed while the
    // module finalizes.
    closeScreens();
    module.reset();
    imq::setHostUi(previous);
  }
  // What the host does before it unloads: the module's windows go first.
  void closeScreens() {
    // The loop runs over a list returned by value, so each window can be deleted inside it.
    for (QMdiSubWindow* sub : area->subWindowList()) delete sub;
  }
  // Asks for the library without loading it. The handle adds a reference when the library is
  // present, so it is given back at once.
  static bool mapped() {
    void* h = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
  int screens() const { return static_cast<int>(area->subWindowList().size()); }

  QMainWindow window;
  QMdiArea* area = new QMdiArea;
  imq::widgets::QtHostUi hostUi{&window};
  imq::IHostUi* previous = nullptr;
  std::unique_ptr<TPackage> module;  // unloaded only after the screens are gone
};

TEST_F(LoadedModule, ExportsTheEntriesUnderBothNamesAndNothingElseOfItsOwn) {
  module = TPackage::Load(kModule);
  for (const char* entry : {"IniProc", "Initialize", "Finalize", "GetPackageInfoTable"}) {
    // Entries are compared as bare addresses; nothing is called. The qualified names are aliases
    // of the plain functions, so both lookups must give the same address, not merely two working
    // functions.
    void* plain = module->FindEntry(entry);
    void* qualified = module->FindEntry((std::string("Imq52800.") + entry).c_str());
    EXPECT_NE(plain, nullptr) << entry;
    EXPECT_EQ(qualified, plain) << entry;
  }
  // The module's other code and the libraries linked into it stay hidden.
  for (const char* hidden : {"_ZN3imq6module14CriaImpBovespaEv", "_ZN3imq6screen14initializeUnitEv",
                             "_ZN3imq6engine12ImportEngine3runERKNS0_13ImportRequestE",
                             "_ZN3imq6screen5boSetE", "boSet", "CriaImpBovespa"})
    EXPECT_EQ(module->FindEntry(hidden), nullptr) << hidden;
}

// What the host's other modules can reach: the module state with its starting values after
// loading, CriaImpBovespa, the unit's routines and the screen class with its methods.
TEST_F(LoadedModule, ExportsItsStateTheScreenAndTheUnitsRoutinesUnderQualifiedNames) {
  // A library left mapped by an earlier test would still carry that test's values, and the
  // starting values below would prove nothing.
  ASSERT_FALSE(mapped());
  // Opened directly first, so the variables can be read before the package's initialization has
  // run. This handle is a reference of its own beside the one the loader takes later.
  void* raw = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(raw, nullptr) << dlerror();
  // dlsym gives the address of the variable, so a variable that is itself a pointer arrives as a
  // pointer to a pointer. These addresses stay valid only while the library is mapped.
  auto* frmImportacao = static_cast<QWidget**>(dlsym(raw, "Imq52800.frmImportacao"));
  auto* boStCriado = static_cast<bool*>(dlsym(raw, "Imq52800.boStCriado"));
  auto* boSet = static_cast<bool*>(dlsym(raw, "Imq52800.boSet"));
  auto* inNumReg = static_cast<std::int32_t*>(dlsym(raw, "Imq52800.inNumReg"));
  auto* boDetAtiv = static_cast<bool*>(dlsym(raw, "Imq52800.boDetAtiv"));
  auto* boImport = static_cast<bool*>(dlsym(raw, "Imq52800.boImport"));
  ASSERT_TRUE(frmImportacao && boStCriado && boSet && inNumReg && boDetAtiv && boImport);
  // Reads through the addresses on each call, so the same checks serve before the initialization,
  // after it and after a repeated one.
  auto expectStartingValues = [&] {
    EXPECT_EQ(*frmImportacao, nullptr);
    EXPECT_FALSE(*boStCriado);
    EXPECT_FALSE(*boSet);
    EXPECT_EQ(*inNumReg, 0);
    EXPECT_FALSE(*boDetAtiv);
    EXPECT_FALSE(*boImport);
  };
  expectStartingValues();  // mapped

  // Loaded as the host loads it (the same mapping): its initialization ran.
  module = TPackage::Load(kModule);
  // The loader got the same mapping, so the addresses taken from raw now show the values after the
  // initialization.
  expectStartingValues();
  auto* table = module->Entry<const PackageInfoTable*()>("GetPackageInfoTable")();
  const PackageUnitEntry& own = table->UnitInfo[table->UnitCount - 1];
  // Compared with the exported symbols to show that the last table entry really is the module's
  // own unit and not just one with some routine set.
  EXPECT_EQ(reinterpret_cast<void*>(own.Init), dlsym(raw, "Imq52800.Initialization"));
  EXPECT_EQ(reinterpret_cast<void*>(own.FInit), dlsym(raw, "Imq52800.Finalization"));
  ASSERT_NE(own.Init, nullptr);
  own.Init();  // once per load, however often it runs
  expectStartingValues();

  // The screen class: its meta-object, its handlers and its import.
  auto* meta = static_cast<const QMetaObject*>(
      dlsym(raw, "_ZN3imq6screen14TfrmImportacao16staticMetaObjectE"));
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->className(), "imq::screen::TfrmImportacao");
  // The methods are looked up by their mangled C++ names. The last three are the constructor (C1),
  // the virtual table (_ZTV) and the type information (_ZTI), which other modules need to create
  // or derive from the class.
  for (const char* method :
       {"_ZN3imq6screen14TfrmImportacao15btpArquivoClickEv",
        "_ZN3imq6screen14TfrmImportacao16btfDetalhesClickEv",
        "_ZN3imq6screen14TfrmImportacao16edtArquivoChangeEv",
        "_ZN3imq6screen14TfrmImportacao13btfPararClickEv",
        "_ZN3imq6screen14TfrmImportacao20sbtImportExportClickEv",
        "_ZN3imq6screen14TfrmImportacao22netImpBovBeforeConnectEv",
        "_ZN3imq6screen14TfrmImportacao9CompStateEb", "_ZN3imq6screen14TfrmImportacaoC1Ev",
        "_ZTVN3imq6screen14TfrmImportacaoE", "_ZTIN3imq6screen14TfrmImportacaoE"})
    EXPECT_NE(dlsym(raw, method), nullptr) << method;

  // CriaImpBovespa is what IniProc calls: it creates the one screen and shows it.
  auto* criaImpBovespa = reinterpret_cast<void (*)()>(dlsym(raw, "Imq52800.CriaImpBovespa"));
  ASSERT_NE(criaImpBovespa, nullptr);
  criaImpBovespa();
  ASSERT_EQ(screens(), 1);
  EXPECT_TRUE(*boStCriado);
  // The exported pointer holds the widget inside the MDI subwindow, not the subwindow itself.
  EXPECT_EQ(*frmImportacao, area->subWindowList().first()->widget());
  // inherits() compares class names through the meta-object, so the test needs no declaration of
  // the screen class.
  EXPECT_TRUE((*frmImportacao)->inherits("imq::screen::TfrmImportacao"));
  EXPECT_FALSE(*boImport);  // until the first run sets it
  closeScreens();
  EXPECT_EQ(*frmImportacao, nullptr);  // a screen that went is never shown again
  EXPECT_FALSE(*boStCriado);
  // Drops only the test's own reference. The library stays mapped for the package object until
  // TearDown resets it.
  dlclose(raw);
}

TEST_F(LoadedModule, IniProcOpensOneScreenInTheHostsMdiArea) {
  module = TPackage::Load(kModule);
  auto iniProc = module->Entry<void()>("IniProc");
  iniProc();
  ASSERT_EQ(screens(), 1);
  QMdiSubWindow* sub = area->subWindowList().first();
  // The screen is examined through object names and plain Qt types, since its class comes from the
  // loaded library.
  EXPECT_EQ(sub->widget()->objectName(), QStringLiteral("frmImportacao"));
  EXPECT_NE(sub->widget()->findChild<QLineEdit*>(QStringLiteral("edtArquivo")), nullptr);
  EXPECT_EQ(sub->widget()->size(), QSize(382, 115));
  sub->showMinimized();
  // Lets the change of window state take effect before the next step, here and after the second
  // IniProc.
  QCoreApplication::processEvents();
  iniProc();
  QCoreApplication::processEvents();
  EXPECT_EQ(screens(), 1);
  EXPECT_FALSE(sub->isMinimized());
}

TEST_F(LoadedModule, AClosedScreenIsCreatedAgainAndEveryLoadStartsAfresh) {
  module = TPackage::Load(kModule);
  module->Entry<void()>("IniProc")();
  area->subWindowList().first()->close();
  // close() leaves the window to a deferred deletion, which is delivered here because no event
  // loop runs. Without it the subwindow could still be counted below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(screens(), 0);
  module->Entry<void()>("IniProc")();
  EXPECT_EQ(screens(), 1);

  // Needed before Unload(): a screen that outlived the mapping would have its destructor in memory
  // that is gone.
  closeScreens();
  module->Unload();
  // Shows that no reference to the library is left, so the next load gets new storage and not the
  // old variables.
  EXPECT_FALSE(mapped());

  module = TPackage::Load(kModule);
  module->Entry<void()>("IniProc")();
  EXPECT_EQ(screens(), 1);
  closeScreens();
  module->Unload();
}

// Adds a user language and a recording message dialog to the loaded module. The language is chosen
// before the load and applies to the whole process, so each test has to give it back.
class ModuleLanguage : public LoadedModule {
 protected:
  void TearDown() override {
    // The base goes first, so the module is unloaded while the language it was loaded for is still
    // set.
    LoadedModule::TearDown();
    imq::SetUserLanguage({});
  }
  // Loads the module for language and opens its screen.
  QWidget* open(const char* language) {
    // Must precede the load, because the loader picks and installs the language file together with
    // the module. The screen is created after that and so takes its captions from the installed
    // texts.
    imq::SetUserLanguage(language);
    module = TPackage::Load(kModule);
    module->Entry<void()>("IniProc")();
    EXPECT_EQ(screens(), 1);
    return area->subWindowList().first()->widget();
  }
  // Finds a widget of type T by its object name at any depth below the screen. It uses EXPECT
  // because an ASSERT can only return from a void function.
  template <typename T>
  static T* find(QWidget* screen, const char* name) {
    T* w = screen->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QString text(QWidget* screen, const char* label) {
    return find<QLabel>(screen, label)->text();
  }
  void import(QWidget* screen, const std::string& path) {
    // Earlier records are dropped, so the checks after a run see only the dialogs of that run.
    dialog.errors.clear();
    dialog.shown.clear();
    find<QLineEdit>(screen, "edtArquivo")->setText(QString::fromStdString(path));
    // Clicks the button as a user would; the callers read the recorded dialogs right after it,
    // with no waiting in between.
    find<imq::widgets::TButtonFlat>(screen, "sbtImportExport")->Click();
  }
  // Makes a conversion fail in the test's own code, outside the module's screen. The message shows
  // whether the texts installed with the module also reach code elsewhere in the process. The "X"
  // makes the price unreadable; the word "converted" would come back only if no exception were
  // thrown.
  static std::string badPriceAtLine4() {
    try {
      // The macro only marks the literal for translation and passes it on unchanged, so the field
      // name is translated later, with the message.
      imq::quotes::ToPrice("00000001X2500", QT_TRANSLATE_NOOP("quotes", "preço médio"));
    } catch (const imq::quotes::EPieceConvertError& e) {
      return e.atLine(4).what();
    }
    return "converted";
  }

  // Installs itself when the fixture is constructed, so it is in place before a test loads the
  // module.
  RecordingDialog dialog;
};

TEST_F(ModuleLanguage, InEnglishTheCaptionsTheMessagesAndTheCompletionDialogAreEnglish) {
  imq::testing::TestStore store =
      imq::testing::makeTestStore(imq::testing::TestStore::Kind::SQLite);
  imq::testing::ServerProcess server(store.arguments());
  // Replaces the dead port set by SetUp with the address of a real server, since this test carries
  // an import through to its end.
  imq::SetWebServer("127.0.0.1", server.port());
  dialog.answer = imq::mrOk;

  QWidget* screen = open("en_US");
  // There is no file for "en_US" as such in the expected path: the language part alone, "en",
  // selects it.
  EXPECT_EQ(module->LanguageFile(), std::string(IMQ_PLUGIN_DIR) + "/libimq52800_en.qm");
  EXPECT_EQ(screen->windowTitle(), QStringLiteral("Stock Exchange Data Import"));
  EXPECT_EQ(text(screen, "lblArquivo"), QStringLiteral("Source File"));
  EXPECT_EQ(text(screen, "lblPeriodo"), QStringLiteral("Period:"));
  EXPECT_EQ(text(screen, "lblTotimp"), QStringLiteral("Records imported:"));
  EXPECT_EQ(text(screen, "lblRegAgrup"), QStringLiteral("Records grouped:"));
  EXPECT_EQ(text(screen, "lblCodTela"), QStringLiteral("IMQ52800"));
  EXPECT_EQ(find<imq::widgets::TButtonFlat>(screen, "btfParar")->Caption(), "Stop");
  EXPECT_EQ(find<imq::widgets::TBtnPesquisa>(screen, "btpArquivo")->Hint(), "Browse");
  EXPECT_EQ(find<imq::widgets::TButtonFlat>(screen, "sbtImportExport")->Hint(), "Import");
  auto* details = find<imq::widgets::TButtonFlat>(screen, "btfDetalhes");
  EXPECT_EQ(details->Caption(), "Details >>");
  {
    // The open dialog's one entry, in English too.
    struct Offered : imq::widgets::IFileDialogService {
      std::optional<QString> getOpenFileName(QWidget*, const QString&, const QStringList& filters,
                                             const QString&) override {
        offered = filters;
        return std::nullopt;
      }
      QStringList offered;
    } files;
    // The service is swapped only around the click, because files lives no longer than this block.
    // Returning nullopt counts as a cancel, so the click chooses no file.
    imq::widgets::IFileDialogService* before = imq::widgets::setFileDialogService(&files);
    find<imq::widgets::TBtnPesquisa>(screen, "btpArquivo")->Click();
    imq::widgets::setFileDialogService(before);
    EXPECT_EQ(files.offered, QStringList{QStringLiteral("Text Documents (*.txt)")});
  }

  import(screen, "");
  // An empty path ends in an error dialog, and no server is needed for it.
  EXPECT_EQ(dialog.errors, std::vector<std::string>{"The file path must be given."});

  import(screen, IMQ_SAMPLE_FILE);
  // The list must be empty before the result is judged. front() is evaluated only when the
  // assertion fails, which means there is an entry to print.
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(dialog.shown, std::vector<std::string>{"Import completed."});
  // The run kept its flags in the module's state: a completed run leaves boImport set.
  EXPECT_TRUE(*static_cast<bool*>(module->FindEntry("Imq52800.boImport")));
  // FindEntry also finds exported variables; the address is cast to a pointer to the variable's
  // type and read.
  EXPECT_FALSE(*static_cast<bool*>(module->FindEntry("Imq52800.boSet")));
  // The count of quote lines in the sample file; a change to that file changes this number.
  EXPECT_EQ(*static_cast<std::int32_t*>(module->FindEntry("Imq52800.inNumReg")), 551);
  EXPECT_EQ(text(screen, "lblStatus"), QStringLiteral("Import completed."));
  // Opening and closing the panel both rewrite the caption, so each new text has to be translated
  // too and not only those set at creation.
  details->Click();
  EXPECT_EQ(details->Caption(), "Details <<");
  EXPECT_TRUE(find<QGroupBox>(screen, "grbResultado")->isVisible());
  details->Click();
  EXPECT_EQ(details->Caption(), "Details >>");
  EXPECT_EQ(badPriceAtLine4(), "Line 4: average price '00000001X2500' is not a number");

  // Unloading releases it: the texts are the module's own again.
  closeScreens();
  module->Unload();
  // The package object outlives its unload and can still be asked; an empty name means no language
  // file is installed.
  EXPECT_EQ(module->LanguageFile(), "");
  // Without a translation, translate() returns the source text itself, which is the Portuguese
  // one.
  EXPECT_EQ(QCoreApplication::translate("msgPadrao", "Importação concluida."),
            QStringLiteral("Importação concluida."));
  // The same failing conversion as above now gives Portuguese, in code page 1252 bytes. The
  // literal is split after \xE9 because the "d" that follows is a hex digit.
  EXPECT_EQ(badPriceAtLine4(),
            "Linha 4: pre\xE7o m\xE9"
            "dio '00000001X2500' n\xE3o \xE9 um n\xFAmero");
  imq::testing::dropTestStore(store);
}

// The fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WithoutALanguageResourceModule : public ModuleLanguage,
                                       public ::testing::WithParamInterface<const char*> {};

TEST_P(WithoutALanguageResourceModule, TheModulesOwnPortugueseStands) {
  QWidget* screen = open(GetParam());
  // An empty name shows that the load succeeded without a language file: its absence is not an
  // error.
  EXPECT_EQ(module->LanguageFile(), "");
  EXPECT_EQ(screen->windowTitle(), QStringLiteral("Importação de Dados da Bolsa de Valores"));
  EXPECT_EQ(text(screen, "lblArquivo"), QStringLiteral("Arquivo Origem"));
  EXPECT_EQ(text(screen, "lblPeriodo"), QStringLiteral("Período:"));
  EXPECT_EQ(find<imq::widgets::TButtonFlat>(screen, "btfDetalhes")->Caption(), "Detalhes >>");
  EXPECT_EQ(find<imq::widgets::TBtnPesquisa>(screen, "btpArquivo")->Hint(), "Pesquisar");
  import(screen, "");
  EXPECT_EQ(dialog.errors, std::vector<std::string>{"Caminho do arquivo deve ser informado."});
  EXPECT_EQ(badPriceAtLine4(),
            "Linha 4: pre\xE7o m\xE9"
            "dio '00000001X2500' n\xE3o \xE9 um n\xFAmero");
}

// Three ways to have no language file: the module's own language, the neutral "C" locale and a
// language without a translation. The lambda uses the value as the test's name, so a value may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, WithoutALanguageResourceModule,
                         ::testing::Values("pt_BR", "C", "de_DE"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
