// The import screen in imq-host's window while its imq-server is restarted between two
// imports: the second import goes through as if nothing had happened.
#include <gtest/gtest.h>
#include <signal.h>

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "apps/server/testing/serverprocess.h"
#include "host/core/settings.h"
#include "host/widgets/buttonflat.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/tests/recordingdialog.h"

using imq::testing::ServerProcess;
using imq::testing::TestStore;

namespace {

class HostServerRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    store = imq::testing::makeTestStore(TestStore::Kind::SQLite);
    server = std::make_unique<ServerProcess>(store.arguments());
    port = server->port();
    imq::SetWebServer("127.0.0.1", port);
    previousUi = imq::setHostUi(&hostUi);
    window.show();
    ASSERT_TRUE(window.openScreen(QStringLiteral("IMQ52800")));
    screen = window.mdiArea()->subWindowList().first()->widget();
    dialog.answer = imq::mrOk;
  }
  void TearDown() override {
    modules.unloadAll(window.mdiArea());
    imq::setHostUi(previousUi);
    server.reset();
    imq::testing::dropTestStore(store);
  }
  void restart(int signal) {
    server->stop(signal);
    auto args = store.arguments();
    args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
    server = std::make_unique<ServerProcess>(args);
  }
  void import() {
    dialog.errors.clear();
    dialog.shown.clear();
    screen->findChild<QLineEdit*>(QStringLiteral("edtArquivo"))
        ->setText(QStringLiteral(IMQ_SAMPLE_FILE));
    screen->findChild<imq::ui::TButtonFlat*>(QStringLiteral("sbtImportExport"))->Click();
  }
  QString status() { return screen->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(); }

  TestStore store;
  std::unique_ptr<ServerProcess> server;
  int port = 0;
  RecordingDialog dialog;
  imq::host::ScreenModules modules{QStringLiteral(IMQ_PLUGIN_DIR)};
  imq::host::MainWindow window{modules, QStringLiteral("127.0.0.1")};
  imq::ui::QtHostUi hostUi{&window};
  imq::IHostUi* previousUi = nullptr;
  QWidget* screen = nullptr;
};

TEST_F(HostServerRestart, TheNextImportAfterARestartGoesThrough) {
  import();
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    restart(signal);
    import();
    EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
    EXPECT_EQ(status(), QStringLiteral("Importação concluida."));
  }
}

}  // namespace
