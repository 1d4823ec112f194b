// The server's apply path on the very change packets an import of a quotes file sends, in this
// process and without the wire, next to the bare insert of the same rows:
//   - the client alone: the import engine's whole run over the file (check pass, aggregation,
//     packets) against a server object that answers at once; its packets are kept;
//   - the server: each packet as the request frame the connection hands over, through the
//     server's JSON-RPC session and its rdmImpBovespa object into a fresh SQLite store (the
//     history row open, as during an import): request parse, packet parse, checks, apply;
//   - the bare insert: the same rows, decoded before the clock starts, through one prepared
//     INSERT into a store of the same schema and settings, one transaction per packet.
// Rounds alternate between the two, so that both meet the same machine load; the best of each
// is printed, in wall time and in CPU time (the process's, so a helper thread counts).
//
//   apply_bench [--rounds N] [--packets PATH] [--server-only] [FILE]
//     FILE defaults to /tmp/imq-year.txt, generated as a yearly file if missing;
//     --packets PATH keeps the client's packets in PATH and reads them from there next time
//     (the client's run is then not measured); --server-only runs the server's apply alone
//     (for profiling).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/core/rpcsession.h"
#include "apps/server/store/quotecolumns.h"
#include "apps/server/store/quotestore.h"
#include "apps/server/store/sqlitedb.h"
#include "base/consiste.h"
#include "base/messages.h"
#include "bench/benchsupport.h"
#include "dataset/packetcodec.h"
#include "engine/importengine.h"
#include "engine/importmessages.h"
#include "protocol/frame.h"
#include "protocol/jsonrpc.h"
#include "protocol/rdmcontract.h"
#include "serverlink/rdmimpbovespa.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timing {
  double wall = 1e300, cpu = 1e300;
  void keepBest(double w, double c) {
    wall = std::min(wall, w);
    cpu = std::min(cpu, c);
  }
};

Timing timed(const std::function<void()>& run) {
  const double cpu = processCpu();
  const auto start = Clock::now();
  run();
  Timing t;
  t.wall = std::chrono::duration<double>(Clock::now() - start).count();
  t.cpu = processCpu() - cpu;
  return t;
}

using imq::bench::loadAverage;

// ---- The client alone --------------------------------------------------------------------

// Answers every call at once and keeps the change packets.
class RecordingServer final : public imq::serverlink::IRdmImpBovespa {
 public:
  imq::OleVariant GetOpen() override {
    return imq::MakeResultOk(imq::OleVariant::packet(
        imq::dataset::DataPacketWriter(imq::store::quoteFields()).finish()));
  }
  imq::OleVariant SetDelDtSup(imq::OleVariant&, imq::OleVariant&, imq::OleVariant&) override {
    return imq::MakeResultOk();
  }
  imq::OleVariant SetDadosEtl(const imq::OleVariant& packet) override {
    packets.push_back(packet.packetJson());
    return imq::MakeResultOk();
  }
  std::vector<std::string> packets;
};

// Listens to nothing and answers every question yes.
class QuietFrontEnd final : public imq::engine::IImportObserver,
                            public imq::engine::IImportDialogs {
 public:
  void status(const std::string&) override {}
  void progress(int, int) override {}
  void period(const std::string&) override {}
  void results(std::int32_t, std::int32_t) override {}
  void running(bool) override {}
  void pump() override {}
  void refresh() override {}
  void pathRefused() override {}
  bool importWithoutTrailer() override { return true; }
  bool replaceLaterQuotes(const std::string&, const std::string&) override { return true; }
  bool stopRequested() override { return false; }
  void importDone() override {}
};

class AnswerOk final : public imq::IMessageDialog {
 public:
  int show(std::string_view, imq::TMsgDlgType, imq::TMsgDlgButtons, int) override {
    return imq::mrOk;
  }
  void showError(std::string_view text) override { std::cerr << "error: " << text << "\n"; }
};

std::vector<std::string> clientAlone(const std::string& path, Timing& timing) {
  AnswerOk dialog;
  imq::setMessageDialog(&dialog);
  imq::TMessages msg;
  msg.SetMessages(imq::engine::importMessages());
  RecordingServer server;
  QuietFrontEnd frontEnd;
  timing = timed([&] {
    imq::engine::ImportEngine engine(frontEnd, frontEnd, msg, server);
    engine.run({.displayPath = path, .fileSystemPath = path, .options = {}});
    if (engine.result().outcome != imq::engine::ImportResult::Outcome::Completed)
      throw std::runtime_error("the client's run did not complete: " + engine.result().error);
  });
  imq::setMessageDialog(nullptr);
  return std::move(server.packets);
}

// The packets in a file of their own: each as its 8-byte length, then its bytes.
void savePackets(const std::string& path, const std::vector<std::string>& packets) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& p : packets) {
    const std::uint64_t size = p.size();
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(p.data(), static_cast<std::streamsize>(p.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> loadPackets(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> packets;
  std::uint64_t size = 0;
  while (in.read(reinterpret_cast<char*>(&size), sizeof size)) {
    std::string p(size, '\0');
    if (!in.read(p.data(), static_cast<std::streamsize>(size)))
      throw std::runtime_error(path + " is cut short");
    packets.push_back(std::move(p));
  }
  return packets;
}

// ---- The server in this process ----------------------------------------------------------

// A request payload as the frame decoder hands it over: room for the parser after its end.
std::string requestJson(std::int64_t id, const std::string& method,
                        const std::vector<imq::OleVariant>& params) {
  std::vector<const imq::OleVariant*> pointers;
  for (const auto& p : params) pointers.push_back(&p);
  const std::string frame =
      imq::protocol::encodeRequestFrame(id, method, pointers, imq::protocol::TextCoding::Utf8);
  const std::string_view payload = imq::protocol::framePayload(frame);
  std::string json;
  json.reserve(payload.size() + imq::protocol::kFramePadding);
  json.assign(payload);
  return json;
}

// A method's response whose result variant says success (the attach answers true alone).
void expectSuccess(const std::string& responseFrame, const char* what) {
  const auto response = imq::protocol::parseResponse(
      std::string(imq::protocol::framePayload(responseFrame)), imq::protocol::TextCoding::Utf8);
  if (response.isError) throw std::runtime_error(std::string(what) + ": " + response.errorMessage);
  if (response.value.kind() == imq::OleVariant::Kind::Bool) return;
  const auto& result = response.value.toArray();
  if (result.empty() || result[0].kind() != imq::OleVariant::Kind::Bool || !result[0].toBool())
    throw std::runtime_error(std::string(what) + " failed: " +
                             (result.size() > 1 ? result[1].toText() : std::string("?")));
}

void fresh(const std::string& db) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db + suffix);
}

// Every packet through the session, as the connection's thread runs it; the frames are made
// beforehand (a copy per round, since the reader may parse them in place).
Timing throughSession(const std::string& db, const std::vector<std::string>& packets) {
  fresh(db);
  imq::server::RpcSession session(
      [&](const std::string& name) -> std::unique_ptr<imq::server::IServerObject> {
        if (name != imq::protocol::kServerObjectName) return nullptr;
        return std::make_unique<imq::server::RdmImpBovespaObject>(imq::store::openQuoteStore(db),
                                                                  "bench");
      },
      [](const std::string& line) { std::cerr << "server: " << line << "\n"; });
  expectSuccess(session.handle(requestJson(1, imq::protocol::kAttachMethod,
                                           {imq::OleVariant(imq::protocol::kServerObjectName)})),
                "attach");
  expectSuccess(session.handle(requestJson(
                    2, imq::protocol::kSetHistorico,
                    {imq::OleVariant("started"), imq::OleVariant("year.txt"), imq::OleVariant()})),
                "SetHistorico");
  expectSuccess(session.handle(requestJson(
                    3, imq::protocol::kSetDelDtSup,
                    {imq::OleVariant("01"), imq::OleVariant("0001"), imq::OleVariant("01")})),
                "SetDelDtSup");
  std::vector<std::string> frames;
  frames.reserve(packets.size());
  std::int64_t id = 10;
  for (const auto& p : packets)
    frames.push_back(requestJson(id++, imq::protocol::kSetDadosEtl, {imq::OleVariant::packet(p)}));
  std::string last;
  const Timing t = timed([&] {
    for (const auto& frame : frames) {
      last = session.handle(frame);
      if (last.size() < 64) continue;  // a success is short; a failure says why below
      expectSuccess(last, "SetDadosEtl");
    }
  });
  expectSuccess(last, "SetDadosEtl");
  expectSuccess(session.handle(requestJson(id, imq::protocol::kSetHistorico,
                                           {imq::OleVariant("completed"),
                                            imq::OleVariant("year.txt"), imq::OleVariant()})),
                "SetHistorico");
  return t;
}

// ---- The bare insert -----------------------------------------------------------------------

struct BareRow {
  std::string text[imq::store::detail::kFirstNumberColumn];
  double number[2];
};

std::vector<std::vector<BareRow>> decodeForBareInsert(const std::vector<std::string>& packets) {
  using namespace imq::store::detail;
  std::vector<std::vector<BareRow>> batches;
  for (const auto& json : packets) {
    const auto packet = imq::dataset::parseChangePacket(json);
    const ColumnMap map(packet.fields);
    auto& batch = batches.emplace_back();
    for (const auto& change : packet.changes) {
      if (change.op != imq::dataset::PacketChange::Op::Insert)
        throw std::runtime_error("the import sent a change that is not an insertion");
      BareRow row;
      for (int c = 0; c < kFirstNumberColumn; ++c) row.text[c] = *map.text(change.newValues, c);
      row.number[0] = *map.number(change.newValues, kAverage);
      row.number[1] = *map.number(change.newValues, kLast);
      batch.push_back(std::move(row));
    }
  }
  return batches;
}

Timing bareInsert(const std::string& db, const std::vector<std::vector<BareRow>>& batches) {
  using namespace imq::store::detail;
  fresh(db);
  imq::store::openQuoteStore(db);  // the store's own schema
  SqliteDb sqlite(db);             // and its connection settings
  SqliteStatement insert(
      sqlite.get(),
      "INSERT INTO quotes (" + columnList() + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      db);
  return timed([&] {
    for (const auto& batch : batches) {
      SqliteTransaction transaction(sqlite);
      for (const BareRow& row : batch) {
        for (int c = 0; c < kFirstNumberColumn; ++c) insert.bindText(c + 1, row.text[c]);
        insert.bindNumberOrNull(kAverage + 1, row.number[0]);
        insert.bindNumberOrNull(kLast + 1, row.number[1]);
        if (insert.step() != SQLITE_DONE) sqlite.fail("inserting a row");
        insert.reset();
      }
      transaction.commit();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  bool serverOnly = false;
  std::string path, packetsPath;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--packets" && i + 1 < argc) {
      packetsPath = argv[++i];
    } else if (a == "--server-only") {
      serverOnly = true;
    } else if (a == "--help" || a == "-h") {
      std::cout << "usage: apply_bench [--rounds N] [--packets PATH] [--server-only] [FILE]\n";
      return 0;
    } else {
      path = a;
    }
  }
  try {
    const std::string startLoad = loadAverage();
    if (path.empty()) {
      path = "/tmp/imq-year.txt";
      imq::bench::generateYearFile(path);
    }
    const fs::path work =
        fs::temp_directory_path() / ("imq-apply-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    struct Cleanup {
      fs::path dir;
      ~Cleanup() { fs::remove_all(dir); }
    } cleanup{work};

    Timing client;
    std::vector<std::string> packets;
    if (!packetsPath.empty() && fs::exists(packetsPath)) {
      packets = loadPackets(packetsPath);
    } else {
      packets = clientAlone(path, client);
      if (!packetsPath.empty()) savePackets(packetsPath, packets);
    }
    std::size_t bytes = 0;
    for (const auto& p : packets) bytes += p.size();
    const auto batches = decodeForBareInsert(packets);
    std::size_t rows = 0;
    for (const auto& b : batches) rows += b.size();
    std::printf("file: %s; %zu change packets, %zu rows, %.0f MB of JSON\n", path.c_str(),
                packets.size(), rows, static_cast<double>(bytes) / 1e6);
    if (client.wall < 1e300)
      std::printf("client alone (check pass, aggregation, packets): %.2f s (CPU %.2f s)\n",
                  client.wall, client.cpu);

    Timing server, bare;
    for (int r = 0; r < rounds; ++r) {
      if (!serverOnly) {
        const Timing b = bareInsert((work / "bare.sqlite").string(), batches);
        bare.keepBest(b.wall, b.cpu);
      }
      const Timing s = throughSession((work / "server.sqlite").string(), packets);
      server.keepBest(s.wall, s.cpu);
    }
    const double n = static_cast<double>(rows);
    if (!serverOnly)
      std::printf(
          "bare insert (prepared INSERT, a transaction per packet): %.2f s (CPU %.2f s), "
          "%.2f us a row\n",
          bare.wall, bare.cpu, 1e6 * bare.cpu / n);
    std::printf(
        "server's apply (session, parse, checks, store): %.2f s (CPU %.2f s), %.2f us a "
        "row\n",
        server.wall, server.cpu, 1e6 * server.cpu / n);
    if (!serverOnly)
      std::printf("server / bare insert: %.2f wall, %.2f CPU; best of %d rounds\n",
                  server.wall / bare.wall, server.cpu / bare.cpu, rounds);
    std::printf("load average: %s at the start, %s at the end (%u processors)\n", startLoad.c_str(),
                loadAverage().c_str(), std::thread::hardware_concurrency());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "apply_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
