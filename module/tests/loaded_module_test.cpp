// libimq52800.so loaded the way the host loads it: through the package loader, by file name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "host/core/settings.h"
#include "host/widgets/packageloader.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/tests/deadserver.h"

using imq::pkg::TPackage;

namespace {

const std::string kModule = std::string(IMQ_PLUGIN_DIR) + "/libimq52800.so";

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
    closeScreens();
    module.reset();
    imq::setHostUi(previous);
  }
  // What the host does before it unloads: the module's windows go first.
  void closeScreens() {
    for (QMdiSubWindow* sub : area->subWindowList()) delete sub;
  }
  static bool mapped() {
    void* h = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }
  int screens() const { return static_cast<int>(area->subWindowList().size()); }

  QMainWindow window;
  QMdiArea* area = new QMdiArea;
  imq::ui::QtHostUi hostUi{&window};
  imq::IHostUi* previous = nullptr;
  std::unique_ptr<TPackage> module;  // unloaded only after the screens are gone
};

TEST_F(LoadedModule, ExportsTheEntriesUnderBothNamesAndNothingElse) {
  module = TPackage::Load(kModule);
  for (const char* entry : {"IniProc", "Initialize", "Finalize", "GetPackageInfoTable"}) {
    void* plain = module->FindEntry(entry);
    void* qualified = module->FindEntry((std::string("Imq52800.") + entry).c_str());
    EXPECT_NE(plain, nullptr) << entry;
    EXPECT_EQ(qualified, plain) << entry;
  }
  // The module's own code and the libraries linked into it stay hidden.
  for (const char* hidden :
       {"_ZN3imq6module5stateEv", "_ZN3imq6module14CriaImpBovespaEv",
        "_ZN3imq6screen14TfrmImportacao16staticMetaObjectE", "_ZN3imq6module14initializeUnitEv"})
    EXPECT_EQ(module->FindEntry(hidden), nullptr) << hidden;
}

TEST_F(LoadedModule, IniProcOpensOneScreenInTheHostsMdiArea) {
  module = TPackage::Load(kModule);
  auto iniProc = module->Entry<void()>("IniProc");
  iniProc();
  ASSERT_EQ(screens(), 1);
  QMdiSubWindow* sub = area->subWindowList().first();
  EXPECT_EQ(sub->widget()->objectName(), QStringLiteral("frmImportacao"));
  EXPECT_NE(sub->widget()->findChild<QLineEdit*>(QStringLiteral("edtArquivo")), nullptr);
  EXPECT_EQ(sub->widget()->size(), QSize(382, 115));
  sub->showMinimized();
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
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(screens(), 0);
  module->Entry<void()>("IniProc")();
  EXPECT_EQ(screens(), 1);

  closeScreens();
  module->Unload();
  EXPECT_FALSE(mapped());

  module = TPackage::Load(kModule);
  module->Entry<void()>("IniProc")();
  EXPECT_EQ(screens(), 1);
  closeScreens();
  module->Unload();
}

}  // namespace
