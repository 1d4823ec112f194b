// imq-host as a program: its command line, and the texts of Qt and of the host in the user's
// language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include "apps/host/hosttranslations.h"
#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "base/codepage.h"
#include "base/refusals.h"
#include "base/translate.h"
#include "base/version.h"
#include "host/widgets/qtmessagedialog.h"

using namespace imq::host;

namespace {

struct ProgramRun {
  int exitCode;
  QString out;
  QString err;
};

// Starts the built program from the build's bin folder and waits up to 20 s for it to end. A
// timeout is recorded with EXPECT_TRUE, which does not leave the function, so the caller's own
// checks still run on whatever was collected. Both streams are decoded as UTF-8, which the
// accented texts below depend on.
ProgramRun imqHost(const QStringList& arguments) {
  QProcess p;
  p.start(QStringLiteral(IMQ_BIN_DIR "/imq-host"), arguments);
  EXPECT_TRUE(p.waitForFinished(20000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

TEST(HostProgram, HelpListsTheOptionsAndTheSettingsFile) {
  ProgramRun r = imqHost({QStringLiteral("--help")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The texts are searched for one by one, so the help may change its order and wording around
  // them. "idioma" stands for the prose of the help, which is expected in Portuguese.
  for (const char* text : {"--plugin-dir", "--server", "--settings", "--open", "--lang",
                           "--screenshot", "--version", "imq-host.ini", "idioma"})
    EXPECT_TRUE(r.out.contains(QString::fromLatin1(text))) << text;
}

TEST(HostProgram, VersionIsTheProjects) {
  ProgramRun r = imqHost({QStringLiteral("--version")});
  EXPECT_EQ(r.exitCode, 0);
  // The expected line is joined from IMQ_VERSION at compile time. The whole output is compared,
  // line end included, so one extra line on standard output fails the test.
  EXPECT_EQ(r.out, QStringLiteral("imq-host " IMQ_VERSION "\n"));
}

// One command line the program must turn down, with a piece of the UTF-8 text its error output
// must contain.
struct Refused {
  QStringList arguments;
  const char* says;
};

class RefusedCommandLines : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedCommandLines, EndWithStatus2AndSayWhy) {
  ProgramRun r = imqHost(GetParam().arguments);
  EXPECT_EQ(r.exitCode, 2);
  // Looks for a part of the output, so the program may print more around the reason.
  EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().says))) << r.err.toStdString();
  // The reason goes to the error stream alone; a script that reads standard output gets nothing
  // from a refused run.
  EXPECT_TRUE(r.out.isEmpty());
}

// Three ways to be refused: an option that does not exist, a screen code no screen has, and a
// settings file that is not there. Each text must repeat the offending argument. The expected
// texts are Portuguese, so the started program has to run in that language.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommandLines,
    ::testing::Values(Refused{{QStringLiteral("--frobnicate")}, "opção desconhecida --frobnicate"},
                      Refused{{QStringLiteral("--open"), QStringLiteral("IMQ99999")},
                              "--open IMQ99999: nenhuma tela tem esse código"},
                      Refused{{QStringLiteral("--settings"),
                               QStringLiteral("/nonexistent/imq-host.ini")},
                              "o arquivo de configurações /nonexistent/imq-host.ini não existe"}));

TEST(HostTranslationsTest, UnderPtBrQtsOwnButtonsArePortuguese) {
  imq::InstalledTranslations translations = installHostTranslations("pt_BR");
  // Fatal, because front() on an empty list is undefined.
  ASSERT_FALSE(translations.files().empty());
  EXPECT_TRUE(QString::fromStdString(translations.files().front())
                  .endsWith(QStringLiteral("qtbase_pt_BR.qm")));
  QStringList texts;
  // show() below blocks in the box's own event loop. The timer is queued beforehand and fires
  // inside that loop, when the box is the active modal widget.
  QTimer::singleShot(0, [&texts] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // Qt marks a button's shortcut letter with '&'. It is cut from the returned copy, so a text
    // such as "&Sim" compares as "Sim" and the button keeps its own.
    for (QAbstractButton* b : box->buttons()) texts << b->text().remove(QLatin1Char('&'));
    // Closes the box, which lets show() return with the answer checked below.
    box->button(QMessageBox::No)->click();
  });
  imq::widgets::QtMessageDialog dialog;
  // The dialog takes its text in code page 1252, where \xE7\xE3 is "çã".
  EXPECT_EQ(dialog.show("Parar importa\xE7\xE3o? ", imq::TMsgDlgType::mtConfirmation,
                        imq::mbYes | imq::mbNo, 0),
            imq::mrNo);
  // The order of the buttons in a box depends on the platform's style; sorting takes it out of the
  // comparison.
  texts.sort();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
  // The language is set through a free function and not held by a local of this test, so it is put
  // back to empty for the tests that follow.
  imq::SetUserLanguage({});
}

TEST(HostTranslationsTest, InEnglishTheHostsOwnTextsAreEnglishAndWithoutATranslationPortuguese) {
  // Shared by both windows below, so it is declared before them and outlives them.
  ScreenModules modules(QStringLiteral(IMQ_PLUGIN_DIR));
  {
    imq::InstalledTranslations translations = installHostTranslations("en_US");
    EXPECT_EQ(imq::UserLanguage(), "en");  // the language of the translation found
    // Built after the translation is installed, so its texts are made with English already in
    // place. The enclosing block ends this window and the translation before the second half
    // installs another.
    MainWindow window(modules, QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(window.importAction()->text(), QStringLiteral("Stock Exchange Data Import"));
    EXPECT_EQ(window.menuBar()->actions().first()->text(), QStringLiteral("&File"));
    // The server's coded refusals too.
    EXPECT_EQ(imq::cp1252ToUtf8(imq::refusal::RefusalText(
                  imq::refusal::kImportRunning,
                  {"10.0.0.7:50412", "COTAHIST_A2003.TXT", "2026-12-18T13:20:05Z"})),
              "Another import is running on this server since " +
                  imq::refusal::LocalTime("2026-12-18T13:20:05Z", true) +
                  " (client 10.0.0.7:50412, file COTAHIST_A2003.TXT); nothing was deleted. Try "
                  "again when it has finished.");
  }
  // Without a translation the run is the programs' own Portuguese, Qt's texts too.
  imq::InstalledTranslations none = installHostTranslations("C");
  // Asking for "C" still gives a definite language: the result is pt_BR, not "C" and not empty.
  EXPECT_EQ(imq::UserLanguage(), "pt_BR");
  // One file is enough: the host's own source texts are already Portuguese, so just Qt's need a
  // translation. The check is fatal because front() follows.
  ASSERT_EQ(none.files().size(), 1u);
  EXPECT_TRUE(
      QString::fromStdString(none.files().front()).endsWith(QStringLiteral("qtbase_pt_BR.qm")));
  MainWindow window(modules, QStringLiteral("127.0.0.1:1"));
  EXPECT_EQ(window.importAction()->text(),
            QStringLiteral("Importação de Dados da Bolsa de Valores"));
  EXPECT_EQ(window.menuBar()->actions().first()->text(), QStringLiteral("&Arquivo"));
  imq::SetUserLanguage({});
}

}  // namespace
