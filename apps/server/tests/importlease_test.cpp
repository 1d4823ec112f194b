// Several clients importing into one store at once, through real imq-server processes: on
// SQLite one server, on PostgreSQL two on one database. One import at a time clears and
// writes; the others are refused (and wait, as a client that retries does); the store always
// ends as some serial order of the runs left it; a server killed while it holds the lease
// leaves the next import free; and the history says what happened to each run.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "apps/server/testing/quotepackets.h"
#include "apps/server/tests/serverfixture.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "base/refusals.h"
#include "protocol/rdmcontract.h"

namespace imq::testing {
namespace {

using dataset::PacketRow;
using Clock = std::chrono::steady_clock;

OleVariant call(net::TNetConnection& net, const std::string& method,
                std::vector<OleVariant> args = {}) {
  return net.AppServer().Call(method, std::move(args));
}

// An import as a client makes it: its file's name, and its rows, all of January 2003 from
// firstDay to lastDay, for a few tickers at one price (which tells its rows from another's).
struct Import {
  std::string file;
  int firstDay;
  int lastDay;
  double price;

  std::string day(int d) const { return (d < 10 ? "0" : "") + std::to_string(d); }
  std::vector<PacketRow> rowsOf(int d) const {
    std::vector<PacketRow> rows;
    for (const char* ticker : {"PETR4", "VALE5", "ITUB4"})
      rows.push_back(quoteRow(ticker, "2003", "01", day(d), price));
    return rows;
  }
};

using StoreRows = std::map<std::string, double>;  // "ticker dd" -> average

// The store after the imports, one after another, over what it held.
StoreRows serially(StoreRows rows, const std::vector<const Import*>& order) {
  for (const Import* import : order) {
    std::erase_if(
        rows, [&](const auto& r) { return r.first.substr(6) >= import->day(import->firstDay); });
    for (int d = import->firstDay; d <= import->lastDay; ++d)
      for (const auto& row : import->rowsOf(d))
        rows[std::get<std::string>(row[0]) + " " + import->day(d)] = import->price;
  }
  return rows;
}

class ImportLease : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    // PostgreSQL: a second server on the same database; SQLite: the same one.
    if (GetParam() == TestStore::Kind::PostgreSQL)
      second_ = std::make_unique<ServerProcess>(store_.arguments());
  }
  void TearDown() override {
    second_.reset();
    ServerTest::TearDown();
  }

  std::unique_ptr<net::TNetConnection> connectTo(int port) {
    auto net = std::make_unique<net::TNetConnection>();
    net->SetHost("127.0.0.1");
    net->SetPort(port);
    net->SetServerName(protocol::kServerObjectName);
    net->SetCallTimeout(std::chrono::seconds(60));
    net->SetConnected(true);
    return net;
  }
  // A connection to the server another client uses: the second one where there are two.
  std::unique_ptr<net::TNetConnection> connectOther() {
    return connectTo(second_ ? second_->port() : server_->port());
  }

  StoreRows stored() {
    StoreRows rows;
    for (const auto& row : storedRows())
      rows[std::get<std::string>(row[0]) + " " + std::get<std::string>(row[4])] =
          std::get<double>(row[8]);
    return rows;
  }

  // Empties the store's two tables, as a test case that starts afresh needs.
  void dropStore() {
    auto session = openStore();
    session->deleteFrom("0000", "00", "00");
    historyCleared_ = static_cast<int>(session->importHistory(1000).size());
  }

  // The history's rows, newest first, without those of the cases before (dropStore).
  std::vector<std::vector<OleVariant>> history(net::TNetConnection& net) {
    std::vector<std::vector<OleVariant>> rows;
    const OleVariant payload = CheckResultServ(call(net, "GetHistorico", {20}), true, 0);
    for (const auto& row : payload.toArray()) rows.push_back(row.toArray());
    rows.resize(rows.size() - std::min<std::size_t>(rows.size(), historyCleared_));
    return rows;
  }

  std::unique_ptr<ServerProcess> second_;
  int historyCleared_ = 0;
};
IMQ_INSTANTIATE_OVER_STORES(ImportLease);

// The code of a failure result.
std::string refusalCodeOf(const OleVariant& result) {
  try {
    CheckResultServ(result, true, 0);
  } catch (const EServerResult& e) {
    return e.code();
  }
  return "(taken)";
}

// Clears from the import's first day, as a client that waits for the lease does: a refusal
// import-running is tried again every 20 ms. Returns how many times it was refused.
int clearWaiting(net::TNetConnection& net, const Import& import) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (int refused = 0;; ++refused) {
    try {
      CheckResultServ(call(net, "SetDelDtSup", {"01", "2003", import.day(import.firstDay)}), true,
                      0);
      return refused;
    } catch (const EServerResult& e) {
      if (e.code() != refusal::kImportRunning || Clock::now() > deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void sendDays(net::TNetConnection& net, const Import& import, int from, int to) {
  for (int d = from; d <= to; ++d)
    CheckResultServ(
        call(net, "SetDadosEtl", {OleVariant::packet(insertPacketOf(import.rowsOf(d)))}), true, 0);
}

// The whole import: started, the clearing (waiting), a batch a day, completed.
int importWaiting(net::TNetConnection& net, const Import& import) {
  CheckResultServ(call(net, "SetHistorico", {"started", import.file, ""}), true, 0);
  const int refused = clearWaiting(net, import);
  sendDays(net, import, import.firstDay, import.lastDay);
  CheckResultServ(call(net, "SetHistorico", {"completed", import.file, ""}), true, 0);
  return refused;
}

const Import kYear{"COTAHIST_A2003.TXT", 2, 31, 10.0};
const Import kDay15{"COTAHIST_D15012003.TXT", 15, 15, 20.0};
const Import kDay16{"COTAHIST_D16012003.TXT", 16, 16, 30.0};

TEST_P(ImportLease, AClearingWhileAnotherImportRunsIsRefusedNamingItAndDeletesNothing) {
  auto first = connect();
  CheckResultServ(call(*first, "SetHistorico", {"started", kYear.file, ""}), true, 0);
  ASSERT_EQ(clearWaiting(*first, kYear), 0);
  sendDays(*first, kYear, 2, 20);
  const StoreRows midway = stored();

  auto other = connectOther();
  CheckResultServ(call(*other, "SetHistorico", {"started", kDay15.file, ""}), true, 0);
  try {
    CheckResultServ(call(*other, "SetDelDtSup", {"01", "2003", "15"}), true, 0);
    FAIL() << "the clearing was taken";
  } catch (const EServerResult& e) {
    ASSERT_EQ(e.code(), refusal::kImportRunning);
    ASSERT_EQ(e.values().size(), 3u);
    EXPECT_EQ(e.values()[0].rfind("127.0.0.1:", 0), 0u) << e.values()[0];
    EXPECT_EQ(e.values()[1], kYear.file);
    EXPECT_EQ(e.values()[2].size(), 20u) << e.values()[2];  // 2026-12-18T13:20:05Z
    EXPECT_EQ(cp1252ToUtf8(e.what()),
              "Outra importação está em andamento neste servidor desde " +
                  refusal::LocalTime(e.values()[2], true) + " (cliente " + e.values()[0] +
                  ", arquivo " + kYear.file +
                  "); nada foi apagado. Tente novamente quando ela terminar.");
  }
  EXPECT_EQ(stored(), midway);
  // The holder clears again within its own run, and ends it.
  ASSERT_EQ(clearWaiting(*first, kYear), 0);
  sendDays(*first, kYear, 2, 31);
  CheckResultServ(call(*first, "SetHistorico", {"completed", kYear.file, ""}), true, 0);
  // Then the other's clearing is taken.
  EXPECT_EQ(clearWaiting(*other, kDay15), 0);
  sendDays(*other, kDay15, 15, 15);
  CheckResultServ(call(*other, "SetHistorico", {"completed", kDay15.file, ""}), true, 0);
  EXPECT_EQ(stored(), serially({}, {&kYear, &kDay15}));
  const auto rows = history(*first);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.at(10), OleVariant("completed"));
    EXPECT_TRUE(row.at(12).isNull());
  }
}

struct Overlapping {
  const char* name;
  const Import* a;
  const Import* b;
};

// Two clients import overlapping periods at the same moment, each waiting for the lease as it
// must: both complete, the store is what one order of the two left, and the one that waited
// was refused before it deleted anything.
TEST_P(ImportLease, OverlappingImportsAtOnceLeaveTheStoreAsOneAfterTheOtherWould) {
  const Overlapping cases[] = {{"a yearly file and a daily file of its year", &kYear, &kDay15},
                               {"two daily files", &kDay15, &kDay16},
                               {"the same daily file twice", &kDay16, &kDay16}};
  for (const Overlapping& c : cases) {
    SCOPED_TRACE(c.name);
    // What the store held before: the days around, from an earlier import.
    auto net = connect();
    CheckResultServ(call(*net, "SetDelDtSup", {"01", "2003", "01"}), true, 0);
    const Import before{"", 2, 31, 1.0};
    sendDays(*net, before, 2, 31);
    net.reset();
    const StoreRows initial = stored();

    auto a = connect();
    auto b = connectOther();
    int refusedA = 0, refusedB = 0;
    std::thread second([&] { refusedB = importWaiting(*b, *c.b); });
    refusedA = importWaiting(*a, *c.a);
    second.join();
    const StoreRows now = stored();
    EXPECT_TRUE(now == serially(initial, {c.a, c.b}) || now == serially(initial, {c.b, c.a}));
    const auto rows = history(*a);
    EXPECT_EQ(rows.at(0).at(10), OleVariant("completed"));
    EXPECT_EQ(rows.at(1).at(10), OleVariant("completed"));
    RecordProperty(c.name, std::to_string(refusedA + refusedB) + " refusals");
  }
}

// kill -9 of the server that serves the import holding the lease: the next import proceeds (on
// SQLite once a server serves the file again; on PostgreSQL at once, through the other server),
// the killed run is in the history as cut off with its period incomplete, and a repair (its file
// imported again, completed) makes the period whole.
TEST_P(ImportLease, AServerKilledHoldingTheLeaseLeavesTheNextImportFreeAndTheHistoryTrue) {
  auto doomed = connect();
  CheckResultServ(call(*doomed, "SetHistorico", {"started", kYear.file, ""}), true, 0);
  ASSERT_EQ(clearWaiting(*doomed, kYear), 0);
  sendDays(*doomed, kYear, 2, 10);
  server_->kill();
  doomed.reset();
  if (!second_) startServer();  // SQLite: the file's server again

  auto next = connectOther();
  CheckResultServ(call(*next, "SetHistorico", {"started", kDay16.file, ""}), true, 0);
  clearWaiting(*next, kDay16);  // PostgreSQL lets go of the dead session's lease a moment later
  sendDays(*next, kDay16, 16, 16);
  CheckResultServ(call(*next, "SetHistorico", {"completed", kDay16.file, ""}), true, 0);
  auto rows = history(*next);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at(4), OleVariant(kYear.file));
  EXPECT_EQ(rows[1].at(10), OleVariant("cutoff"));
  EXPECT_FALSE(rows[1].at(2).isNull());
  // The daily file cleared from later on: the yearly file's period stays incomplete.
  EXPECT_EQ(rows[1].at(12), OleVariant("02/01/2003"));
  EXPECT_EQ(rows[0].at(10), OleVariant("completed"));

  EXPECT_EQ(importWaiting(*next, kYear), 0);  // the repair
  rows = history(*next);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) EXPECT_TRUE(row.at(12).isNull()) << row.at(4).toText();
  EXPECT_EQ(stored(), serially({}, {&kYear}));
}

TEST_P(ImportLease, AStoppedRunMarksItsPeriodIncompleteAndLetsTheNextOneClear) {
  auto net = connect();
  CheckResultServ(call(*net, "SetHistorico", {"started", kYear.file, ""}), true, 0);
  ASSERT_EQ(clearWaiting(*net, kYear), 0);
  sendDays(*net, kYear, 2, 5);
  CheckResultServ(call(*net, "SetHistorico", {"stopped", kYear.file, ""}), true, 0);
  auto other = connectOther();
  EXPECT_EQ(importWaiting(*other, kDay16), 0);
  const auto rows = history(*other);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at(10), OleVariant("stopped"));
  EXPECT_EQ(rows[1].at(12), OleVariant("02/01/2003"));
  EXPECT_TRUE(rows[0].at(12).isNull());
}

// ---- One fence for every write -----------------------------------------------------------------

OleVariant janDate(int d) {
  return VarArrayOf({"2003", "01", Import{}.day(d)});
}

// The checked clearing of import: its last day and which later quotes may go (true, false or a
// day of January). Returns the result variant; the token is its payload.
OleVariant clearChecked(net::TNetConnection& net, const Import& import, OleVariant replace) {
  OleVariant month("01"), year("2003"), day(import.day(import.firstDay));
  OleVariant last = janDate(import.lastDay);
  return net.AppServer().Call("SetDelDtSup", {&month, &year, &day, &last, &replace});
}

std::string tokenOf(const OleVariant& result) {
  const OleVariant payload = CheckResultServ(result, true, 0);
  EXPECT_EQ(payload.kind(), OleVariant::Kind::Text) << payload.describe();
  return payload.kind() == OleVariant::Kind::Text ? payload.toText() : std::string();
}

OleVariant sendDay(net::TNetConnection& net, const Import& import, int d, const OleVariant* token) {
  std::vector<OleVariant> args{OleVariant::packet(insertPacketOf(import.rowsOf(d)))};
  if (token) args.push_back(*token);
  return call(net, "SetDadosEtl", std::move(args));
}

// The whole import as this server's own client makes it: started, the checked clearing (taken
// at once), a batch a day with the token, completed with the token.
void importWithToken(net::TNetConnection& net, const Import& import) {
  CheckResultServ(call(net, "SetHistorico", {"started", import.file, ""}), true, 0);
  const OleVariant token(tokenOf(clearChecked(net, import, OleVariant(false))));
  for (int d = import.firstDay; d <= import.lastDay; ++d)
    CheckResultServ(sendDay(net, import, d, &token), true, 0);
  CheckResultServ(call(net, "SetHistorico", {"completed", import.file, "", token}), true, 0);
}

// A run queued behind a longer import ends in the same checked clearing: when its turn comes the
// store holds quotes after its file's end, and the clearing is refused with nothing deleted,
// naming both dates, until the request agrees to replace them up to the date the store ends on.
TEST_P(ImportLease, AQueuedClearingAfterLaterQuotesCameIsRefusedAndDeletesNothing) {
  auto first = connect();
  CheckResultServ(call(*first, "SetHistorico", {"started", kYear.file, ""}), true, 0);
  const OleVariant yearToken(tokenOf(clearChecked(*first, kYear, OleVariant(false))));
  for (int d = 2; d <= 10; ++d) CheckResultServ(sendDay(*first, kYear, d, &yearToken), true, 0);

  auto queued = connectOther();
  CheckResultServ(call(*queued, "SetHistorico", {"started", kDay16.file, ""}), true, 0);
  EXPECT_EQ(refusalCodeOf(clearChecked(*queued, kDay16, OleVariant(false))),
            refusal::kImportRunning);
  for (int d = 11; d <= 31; ++d) CheckResultServ(sendDay(*first, kYear, d, &yearToken), true, 0);
  CheckResultServ(call(*first, "SetHistorico", {"completed", kYear.file, "", yearToken}), true, 0);
  const StoreRows year = stored();
  EXPECT_EQ(year, serially({}, {&kYear}));

  // Its turn: the store ends on 31/01, after the file's 16/01.
  for (const OleVariant& replace : {OleVariant(false), janDate(20)}) {
    SCOPED_TRACE(replace.describe());
    try {
      CheckResultServ(clearChecked(*queued, kDay16, replace), true, 0);
      FAIL() << "the clearing was taken";
    } catch (const EServerResult& e) {
      EXPECT_EQ(e.code(), refusal::kLaterQuotes);
      EXPECT_EQ(e.values(), (std::vector<std::string>{"2003", "01", "31", "2003", "01", "16"}));
      EXPECT_EQ(cp1252ToUtf8(e.what()),
                "O servidor guarda cotações até 31/01/2003, depois do fim deste arquivo "
                "(16/01/2003), que a importação apagaria; nada foi apagado.");
    }
    EXPECT_EQ(stored(), year);
  }
  // A refused clearing holds nothing: another import clears meanwhile.
  auto third = connect();
  const Import day31{"COTAHIST_D31012003.TXT", 31, 31, 40.0};
  importWithToken(*third, day31);
  const StoreRows afterThird = serially({}, {&kYear, &day31});
  EXPECT_EQ(stored(), afterThird);

  // Agreed to as the store stands now: taken.
  const OleVariant token(tokenOf(clearChecked(*queued, kDay16, janDate(31))));
  CheckResultServ(sendDay(*queued, kDay16, 16, &token), true, 0);
  CheckResultServ(call(*queued, "SetHistorico", {"completed", kDay16.file, "", token}), true, 0);
  EXPECT_EQ(stored(), serially(afterThird, {&kDay16}));
  const auto rows = history(*queued);
  ASSERT_EQ(rows.size(), 3u);
  const auto& row = rows[1];  // opened before the third's, which cleared meanwhile
  EXPECT_EQ(row.at(4), OleVariant(kDay16.file));
  EXPECT_EQ(row.at(10), OleVariant("completed"));
  EXPECT_EQ(row.at(6), OleVariant(std::int64_t(3 * 16)));  // removed: the 16th to the 31st
  EXPECT_EQ(row.at(8), OleVariant(std::int64_t(3)));       // inserted
}

struct StaleWrite {
  const char* name;
  // The writer's token, given the holder's and its own from an import it ended; null: none.
  std::function<std::optional<OleVariant>(const OleVariant& holders, const OleVariant& endeds)>
      token;
  bool overTheHoldersNewConnection;
};

// While one import holds the lease, a write that does not present that import's token over its
// own connection is refused, unapplied: no token, a made-up one, an import's that has ended, the
// holder's own over another connection (a client that reconnected). The store is what the
// imports that completed left, in their order, and their counts are the store's.
TEST_P(ImportLease, AWriteWhoseTokenDoesNotHoldTheLeaseIsRefusedUnapplied) {
  const StaleWrite cases[] = {
      {"no token", [](const auto&, const auto&) { return std::nullopt; }, false},
      {"a made-up token",
       [](const auto&, const auto&) { return OleVariant("0123456789abcdef0123456789abcdef"); },
       false},
      {"the token of an import that has ended",
       [](const auto&, const auto& ended) { return ended; }, false},
      {"the holder's token over a new connection",
       [](const auto& holders, const auto&) { return holders; }, true}};
  for (const StaleWrite& c : cases) {
    SCOPED_TRACE(c.name);
    dropStore();
    auto writer = connectOther();
    // The writer's own import, ended before the holder's began.
    CheckResultServ(call(*writer, "SetHistorico", {"started", kDay15.file, ""}), true, 0);
    const OleVariant ended(tokenOf(clearChecked(*writer, kDay15, OleVariant(false))));
    CheckResultServ(sendDay(*writer, kDay15, 15, &ended), true, 0);
    CheckResultServ(call(*writer, "SetHistorico", {"completed", kDay15.file, "", ended}), true, 0);

    auto holder = connect();
    CheckResultServ(call(*holder, "SetHistorico", {"started", kYear.file, ""}), true, 0);
    const OleVariant holders(tokenOf(clearChecked(*holder, kYear, OleVariant(true))));
    for (int d = 2; d <= 10; ++d) CheckResultServ(sendDay(*holder, kYear, d, &holders), true, 0);
    const StoreRows midway = stored();

    std::unique_ptr<net::TNetConnection> fresh;
    net::TNetConnection* w = writer.get();
    if (c.overTheHoldersNewConnection) w = (fresh = connect()).get();
    const std::optional<OleVariant> token = c.token(holders, ended);
    const Import intruder{"INTRUSO.TXT", 12, 12, 99.0};
    EXPECT_EQ(refusalCodeOf(sendDay(*w, intruder, 12, token ? &*token : nullptr)),
              refusal::kLeaseNotHeld);
    if (token) {
      EXPECT_EQ(refusalCodeOf(call(*w, "SetHistorico", {"completed", intruder.file, "", *token})),
                refusal::kLeaseNotHeld);
    }
    EXPECT_EQ(stored(), midway);

    for (int d = 11; d <= 31; ++d) CheckResultServ(sendDay(*holder, kYear, d, &holders), true, 0);
    CheckResultServ(call(*holder, "SetHistorico", {"completed", kYear.file, "", holders}), true, 0);
    EXPECT_EQ(stored(), serially({}, {&kDay15, &kYear}));
    const auto rows = history(*holder);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].at(10), OleVariant("completed"));
    EXPECT_EQ(rows[0].at(8), OleVariant(std::int64_t(stored().size())));  // inserted: the store
    EXPECT_EQ(rows[0].at(7), OleVariant(std::int64_t(30)));               // batches
  }
}

}  // namespace
}  // namespace imq::testing
