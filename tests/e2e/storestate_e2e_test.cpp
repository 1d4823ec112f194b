// The screen tells what the store lacks and what was imported into it, from the server's import
// history, as another client left it: an import cut off when its client died after the
// clearing is told in the host's status bar as soon as the screen opens; the host's menu shows
// the history; a reimport of the file makes the period whole and the notice goes.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "apps/server/testing/serverprocess.h"
#include "base/consiste.h"
#include "base/translate.h"
#include "host/core/settings.h"
#include "host/net/netconnection.h"
#include "host/widgets/buttonflat.h"
#include "host/widgets/tablewindow.h"
#include "protocol/rdmcontract.h"
#include "serverlink/importhistory.h"
#include "serverlink/remoterdm.h"
#include "tests/e2e/testing/hostscreen.h"
#include "tests/e2e/testing/storecheck.h"

using imq::testing::TestStore;

namespace {

// The sample's one trading day and its file name, as the screen's import gives them.
constexpr const char* kSampleDay = "12/02/2003";
constexpr const char* kSampleName = "DemoCotacoesHistoricas12022003.txt";

// Another client of the same server: it announces an import of file and clears the store from
// the sample's day, as a run does, then dies or ends it.
class OtherClient {
 public:
  explicit OtherClient(int port) {
    for (imq::net::TNetConnection* net : {&net_, &watchNet_}) {
      net->SetServerName(imq::protocol::kServerObjectName);
      net->SetHost("127.0.0.1");
      net->SetPort(port);
    }
    net_.SetConnected(true);
  }
  void startImport(const std::string& file) {
    imq::CheckResultServ(rdm_.SetHistorico("started", file, ""), true, 0);
    imq::OleVariant month("02"), year("2003"), day("12");
    imq::CheckResultServ(rdm_.SetDelDtSup(month, year, day), true, 0);
  }
  void complete(const std::string& file) {
    imq::CheckResultServ(rdm_.SetHistorico("completed", file, ""), true, 0);
  }
  // The client's process dies: its connection closes with the import running.
  void die() { net_.SetConnected(false); }
  // The newest row of the history once it has ended (the server closes a dead client's row
  // when it sees the connection go).
  imq::serverlink::HistoryRow newestEnded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // Over a connection of its own: the dead one's import is never resumed over another.
      const auto rows = imq::serverlink::historyRowsFrom(
          imq::CheckResultServ(watch_.GetHistorico(10), true, 0));
      if (!rows.empty() && rows[0].outcome != "running") return rows[0];
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no ended import in the history";
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  imq::net::TNetConnection net_{"netOther"};
  imq::serverlink::RemoteRdmImpBovespa rdm_{net_};
  imq::net::TNetConnection watchNet_{"netWatch"};
  imq::serverlink::RemoteRdmImpBovespa watch_{watchNet_};
};

class StoreState : public ::testing::TestWithParam<TestStore::Kind>,
                   protected imq::e2e::HostScreen {
 protected:
  void SetUp() override {
    store = imq::testing::makeTestStore(GetParam());
    if (store.spec.empty()) GTEST_SKIP() << "IMQ_PG_URL not set";
    server = std::make_unique<imq::testing::ServerProcess>(store.arguments());
    imq::SetWebServer("127.0.0.1", server->port());
  }
  void TearDown() override {
    if (store.spec.empty()) return;
    if (screen) closeScreen();
    imq::SetUserLanguage({});
    server.reset();
    imq::testing::dropTestStore(store);
  }
  // An import of the sample by another client, cut off after its clearing.
  void importCutOff() {
    OtherClient other(server->port());
    other.startImport(kSampleName);
    other.die();
    const imq::serverlink::HistoryRow row = other.newestEnded();
    ASSERT_EQ(row.outcome, "cutoff");
    ASSERT_EQ(row.incompleteSince(), kSampleDay);
  }
  // The notice in the host's status bar, whole (empty when none shows).
  QString notice() {
    auto* label = window.statusBar()->findChild<QLabel*>(QStringLiteral("lblAviso"));
    return label && label->isVisible() ? label->accessibleName() : QString();
  }
  imq::widgets::TTableWindow* historyWindow() {
    return screen->findChild<imq::widgets::TTableWindow*>(QStringLiteral("frmHistorico"));
  }
  QString cell(int row, int column) {
    QTableWidgetItem* item = historyWindow()->Table()->item(row, column);
    return item ? item->text() : QString();
  }

  TestStore store;
  std::unique_ptr<imq::testing::ServerProcess> server;
};

TEST_P(StoreState, AnImportCutOffByItsClientIsToldWhenTheScreenOpensUntilAReimportMakesItWhole) {
  importCutOff();
  ASSERT_TRUE(openScreen());
  const QString told = notice();
  EXPECT_TRUE(told.startsWith(QStringLiteral("Período incompleto desde 12/02/2003: ") +
                              QString::fromLatin1(kSampleName) +
                              QStringLiteral(", interrompida (a conexão caiu).\nImporte esse "
                                             "arquivo novamente para completar o período.")))
      << told.toStdString();
  EXPECT_TRUE(dialog.shown.empty());  // told without a dialog to close
  // The screen's layout is as it always is.
  EXPECT_EQ(screen->size(), QSize(382, 115));

  import(IMQ_SAMPLE_FILE);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(notice(), QString());
}

TEST_P(StoreState, TheNoticeAndTheHistoryAreInTheUsersLanguage) {
  imq::SetUserLanguage("en");
  importCutOff();
  ASSERT_TRUE(openScreen());
  EXPECT_TRUE(notice().startsWith(QStringLiteral("Period incomplete from 12/02/2003: ") +
                                  QString::fromLatin1(kSampleName) +
                                  QStringLiteral(", cut off (the connection dropped).\nImport that "
                                                 "file again to make the period whole.")))
      << notice().toStdString();
  ASSERT_TRUE(window.showHistory(QStringLiteral("IMQ52800")));
  ASSERT_NE(historyWindow(), nullptr);
  EXPECT_EQ(historyWindow()->windowTitle(), QStringLiteral("Import history"));
  EXPECT_EQ(historyWindow()->Table()->horizontalHeaderItem(0)->text(), QStringLiteral("STARTED"));
  EXPECT_TRUE(cell(0, imq::serverlink::kHistoryOutcome)
                  .startsWith(QStringLiteral("cut off (the connection dropped)\nperiod incomplete "
                                             "from 12/02/2003")));
}

TEST_P(StoreState, TheHostsMenuShowsTheHistoryWithWhatImqImportLists) {
  importCutOff();
  ASSERT_TRUE(openScreen());
  import(IMQ_SAMPLE_FILE);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();

  window.historyAction()->trigger();
  ASSERT_NE(historyWindow(), nullptr);
  EXPECT_TRUE(historyWindow()->isVisible());
  QTableWidget* table = historyWindow()->Table();
  ASSERT_EQ(table->rowCount(), 2);  // newest first
  EXPECT_EQ(cell(0, imq::serverlink::kHistoryFile), QString::fromLatin1(kSampleName));
  EXPECT_EQ(cell(0, imq::serverlink::kHistoryCleared), QString::fromLatin1(kSampleDay));
  EXPECT_EQ(cell(0, imq::serverlink::kHistoryInserted), QStringLiteral("479"));
  EXPECT_EQ(cell(0, imq::serverlink::kHistoryBatches), QStringLiteral("1"));
  EXPECT_EQ(cell(0, imq::serverlink::kHistoryOutcome), QStringLiteral("concluída"));
  EXPECT_TRUE(cell(0, imq::serverlink::kHistoryClient).startsWith("127.0.0.1:"));
  EXPECT_FALSE(cell(0, imq::serverlink::kHistoryStarted).isEmpty());
  // The cut-off import: a later completed one covered its period, so it is no longer marked.
  EXPECT_TRUE(cell(1, imq::serverlink::kHistoryOutcome)
                  .startsWith(QStringLiteral("interrompida (a conexão caiu)")));
  EXPECT_TRUE(table->item(1, 0)->icon().isNull());
  EXPECT_EQ(historyWindow()->Note(), QString());
}

TEST_P(StoreState, AnIncompletePeriodIsMarkedInTheHistory) {
  importCutOff();
  ASSERT_TRUE(openScreen());
  ASSERT_TRUE(window.showHistory(QStringLiteral("IMQ52800")));
  ASSERT_EQ(historyWindow()->Table()->rowCount(), 1);
  EXPECT_TRUE(cell(0, imq::serverlink::kHistoryOutcome)
                  .startsWith(QStringLiteral("interrompida (a conexão caiu)\nperíodo incompleto "
                                             "desde 12/02/2003: importe o arquivo novamente")));
  EXPECT_FALSE(historyWindow()->Table()->item(0, 0)->icon().isNull());
  // The notice's link opens the same window.
  historyWindow()->close();
  auto* link = window.statusBar()->findChild<QLabel*>(QStringLiteral("lnkAviso"));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->isVisible());
  emit link->linkActivated(QStringLiteral("link"));
  EXPECT_TRUE(historyWindow()->isVisible());
}

TEST_P(StoreState, AServerThatCannotBeReachedLeavesTheStoresStateUnknownAndSaysSo) {
  server->kill();
  ASSERT_TRUE(openScreen());
  EXPECT_TRUE(notice().startsWith(QStringLiteral("O histórico de importações não pôde ser lido")))
      << notice().toStdString();
}

// The screen's import while another client's import holds the store: the question names it.
class WaitForTheStore : public StoreState {
 protected:
  void SetUp() override {
    StoreState::SetUp();
    if (store.spec.empty()) return;
    ASSERT_TRUE(openScreen());
    other = std::make_unique<OtherClient>(server->port());
    other->startImport("COTAHIST_A2003.TXT");
  }
  void TearDown() override {
    other.reset();
    StoreState::TearDown();
  }
  // The question the screen asked, else the empty text.
  std::string question() const {
    for (const std::string& shown : dialog.shown)
      if (shown.find("Outra importa\xE7\xE3o est\xE1 em andamento neste servidor: "
                     "COTAHIST_A2003.TXT, do cliente 127.0.0.1:") == 0)
        return shown;
    return {};
  }

  std::unique_ptr<OtherClient> other;
};

TEST_P(WaitForTheStore, NoEndsTheImportWithNothingChanged) {
  dialog.answer = imq::mrNo;
  import(IMQ_SAMPLE_FILE);
  EXPECT_FALSE(question().empty()) << (dialog.shown.empty() ? "" : dialog.shown.front());
  EXPECT_EQ(dialog.lastButtons, imq::mbYes | imq::mbNo | imq::mbDefaultNo);
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(text("lblStatus"), QString());
  EXPECT_FALSE(find<imq::widgets::TButtonFlat>("btfDetalhes")->isEnabled());
  EXPECT_TRUE(find<imq::widgets::TButtonFlat>("sbtImportExport")->isEnabled());
  EXPECT_TRUE(imq::e2e::storedRows(store).empty());
  // The other import goes on as it was, unharmed.
  EXPECT_NO_THROW(other->complete("COTAHIST_A2003.TXT"));
}

TEST_P(WaitForTheStore, YesWaitsForTheOtherImportToEndAndThenImports) {
  dialog.answer = imq::mrYes;
  QString waitingStatus;
  bool onlyStop = false, closed = true;
  std::string closeMessage;
  // Inside the wait's message pumps, as the user sees it: the status says for whom it waits,
  // only Stop can be pressed, and the screen cannot be closed; then the other import ends.
  QTimer::singleShot(300, screen, [&] {
    waitingStatus = text("lblStatus");
    onlyStop = find<imq::widgets::TButtonFlat>("btfParar")->isEnabled() &&
               !find<imq::widgets::TButtonFlat>("sbtImportExport")->isEnabled() &&
               !find<QLineEdit>("edtArquivo")->isEnabled();
    window.mdiArea()->subWindowList().first()->close();
    closed = !screen->isVisible();
    closeMessage = dialog.shown.back();
    other->complete("COTAHIST_A2003.TXT");
  });
  import(IMQ_SAMPLE_FILE);

  EXPECT_FALSE(question().empty());
  EXPECT_TRUE(waitingStatus.startsWith(
      QStringLiteral("Esperando a importação de COTAHIST_A2003.TXT (127.0.0.1:")))
      << waitingStatus.toStdString();
  EXPECT_TRUE(onlyStop);
  EXPECT_FALSE(closed);
  EXPECT_EQ(closeMessage,
            "A importa\xE7\xE3o em andamento precisa terminar antes que a tela seja fechada. "
            "Para interromp\xEA-la, use o bot\xE3o Parar.");
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(dialog.shown.back(), "Importa\xE7\xE3o concluida.");
  EXPECT_EQ(text("lblResTotImp"), QStringLiteral("479"));
  EXPECT_EQ(imq::e2e::storedRows(store).size(), 479u);
}

TEST_P(WaitForTheStore, StopEndsTheWaitWithNothingChanged) {
  dialog.answer = imq::mrYes;
  QTimer::singleShot(300, screen, [&] {
    QTest::mouseClick(find<imq::widgets::TButtonFlat>("btfParar"), Qt::LeftButton);
  });
  import(IMQ_SAMPLE_FILE);

  EXPECT_FALSE(question().empty());
  EXPECT_EQ(dialog.shown.back(), "Parar importa\xE7\xE3o? ");
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Importação finalizada pelo usuário."));
  EXPECT_FALSE(find<imq::widgets::TButtonFlat>("btfParar")->isEnabled());
  EXPECT_TRUE(find<imq::widgets::TButtonFlat>("sbtImportExport")->isEnabled());
  EXPECT_TRUE(imq::e2e::storedRows(store).empty());
  EXPECT_NO_THROW(other->complete("COTAHIST_A2003.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Stores, WaitForTheStore,
                         ::testing::Values(TestStore::Kind::SQLite, TestStore::Kind::PostgreSQL),
                         [](const auto& info) {
                           return info.param == TestStore::Kind::SQLite ? "SQLite" : "PostgreSQL";
                         });

INSTANTIATE_TEST_SUITE_P(Stores, StoreState,
                         ::testing::Values(TestStore::Kind::SQLite, TestStore::Kind::PostgreSQL),
                         [](const auto& info) {
                           return info.param == TestStore::Kind::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
