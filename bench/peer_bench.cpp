// What one peer can make a real imq-server hold, read from the server's /proc/PID/status
// (VmRSS now, VmHWM at its most), while a real client is served through the connection
// component:
//   - a flood of tiny complete requests (\0\0\0\2{}) sent without reading an answer, attached
//     and, on a server with an access token, before attaching;
//   - half-sent frames on every place: before attaching (64 KiB frames at most), and attached
//     (the buffer grows with the bytes that came, not with the announced 16 MiB);
//   - connections that never attach on every place, and a real client coming after them;
//   - peers each with two of the largest change packets in flight at once (the request budget);
//   - one peer opening silent connections at a steady rate, plain and TLS, while a real client
//     connects, attaches and calls afresh each time; the server's threads at their most;
//   - peers from several addresses sending refused requests back to back: what the log grows by;
//   - the time the server takes to stop beside peers that do not read, half-sent frames and
//     connections that say nothing.
// Prints one line per case.
//
//   peer_bench [flood MB] [CASE...]   (flood MB default 400; cases: flood half squatters
//                                      budget silent logflood stop; default all)

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/server/core/connectionworker.h"
#include "apps/server/testing/quotepackets.h"
#include "apps/server/testing/rawclient.h"
#include "apps/server/testing/serverprocess.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"
#include "protocol/frame.h"
#include "protocol/jsonrpc.h"
#include "protocol/rdmcontract.h"

namespace {

using namespace std::chrono_literals;
using imq::testing::RawClient;
using imq::testing::ServerProcess;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
const std::string kToken = "peer-bench-token-0123456789abcdef";

double mib(std::size_t bytes) {
  return static_cast<double>(bytes) / kMiB;
}

std::string attachJson(bool withToken) {
  return std::string("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"rpc.attach\",\"params\":[") +
         "\"IMQ52800.rdmImpBovespa\"" + (withToken ? ",\"" + kToken + "\"" : "") + "]}";
}

// A server on a store of its own; with a token when tokenFile is given.
struct Server {
  Server(std::vector<std::string> extra, const std::string& tokenFile = {})
      : store(imq::testing::makeTestStore(imq::testing::TestStore::Kind::SQLite)) {
    auto args = store.arguments();
    args.insert(args.end(), extra.begin(), extra.end());
    if (!tokenFile.empty()) args.insert(args.end(), {"--token-file", tokenFile});
    process = std::make_unique<ServerProcess>(args);
  }
  ~Server() {
    process.reset();
    imq::testing::dropTestStore(store);
  }
  imq::testing::TestStore store;
  std::unique_ptr<ServerProcess> process;
};

// The real client's calls while busy() holds: how many, the slowest, and failures.
struct Served {
  int calls = 0, failures = 0;
  double slowestMs = 0;
};

Served serveWhile(int port, bool withToken, const std::function<bool()>& busy) {
  imq::net::TNetConnection net;
  net.SetHost("127.0.0.1");
  net.SetPort(port);
  net.SetServerName("IMQ52800.rdmImpBovespa");
  net.SetAccess({withToken ? kToken : "", false, ""});
  net.SetCallTimeout(10s);
  Served out;
  do {
    const auto start = Clock::now();
    try {
      imq::CheckResultServ(net.AppServer().Call("GetOpen", {}), true, 0);
      ++out.calls;
    } catch (const std::exception&) {
      ++out.failures;
    }
    out.slowestMs = std::max(
        out.slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::this_thread::sleep_for(50ms);
  } while (busy());
  return out;
}

void flood(const char* name, std::size_t megabytes, bool attach, const std::string& tokenFile) {
  Server server({"--frame-timeout", "5"}, tokenFile);
  RawClient peer(server.process->port());
  if (attach) {
    peer.sendJson(attachJson(!tokenFile.empty()));
    peer.receive();
  }
  std::atomic<std::size_t> sent{0};
  std::atomic<bool> ended{false};
  const auto start = Clock::now();
  double endedAfter = 0;
  std::thread sender([&] {
    peer.setSendTimeout(60000);
    std::string chunk;
    for (int i = 0; i < 1 << 16; ++i) chunk.append("\0\0\0\2{}", 6);
    while (sent < megabytes << 20 && peer.send(chunk)) sent += chunk.size();
    endedAfter = std::chrono::duration<double>(Clock::now() - start).count();
    ended = true;
  });
  const Served served =
      serveWhile(server.process->port(), !tokenFile.empty(), [&] { return !ended.load(); });
  sender.join();
  std::printf(
      "%-34s %7.1f of %zu MiB taken, the peer %s after %.1f s; server peak resident %.1f MiB; "
      "real client: %d calls, %d failed, slowest %.1f ms\n",
      name, mib(sent), megabytes, sent >= megabytes << 20 ? "done" : "stopped", endedAfter,
      mib(server.process->peakResidentBytes()), served.calls, served.failures, served.slowestMs);
}

void halfFrames(const char* name, bool attach, std::uint32_t announced, std::size_t send) {
  const int connections = 64;
  Server server({"--max-connections", std::to_string(connections)});
  const std::size_t before = server.process->residentBytes();
  std::vector<std::unique_ptr<RawClient>> peers;
  char header[4];
  imq::protocol::putFrameHeader(header, announced);
  const std::string part = std::string(header, 4) + std::string(send, 'x');
  for (int i = 0; i < connections; ++i) {
    peers.push_back(std::make_unique<RawClient>(server.process->port()));
    if (attach) {
      peers.back()->sendJson(attachJson(false));
      peers.back()->receive();
    }
    peers.back()->send(part);
  }
  std::this_thread::sleep_for(1s);
  std::printf("%-34s %d x %.2f MiB sent of %.2f MiB announced: server resident %.1f -> %.1f MiB\n",
              name, connections, mib(send), mib(announced), mib(before),
              mib(server.process->residentBytes()));
}

void squatters(const std::string& tokenFile) {
  const int places = 8;
  Server server({"--max-connections", std::to_string(places)}, tokenFile);
  std::vector<std::unique_ptr<RawClient>> squat;
  for (int i = 0; i < places; ++i)
    squat.push_back(std::make_unique<RawClient>(server.process->port()));
  std::this_thread::sleep_for(2500ms);
  const auto start = Clock::now();
  const Served served = serveWhile(server.process->port(), true, [] { return false; });
  std::printf(
      "%-34s %d never attaching: the real client connected, attached and was served in %.1f ms "
      "(%d failed)\n",
      "squatters, token", places,
      std::chrono::duration<double, std::milli>(Clock::now() - start).count(), served.failures);
}

// A SetDadosEtl request frame of insertions, as large as fits payloadBytes; rows keyed by tag.
std::string largestPacketFrame(const std::string& tag, std::size_t payloadBytes) {
  std::vector<imq::dataset::PacketRow> rows;
  auto frameOf = [&] {
    const imq::OleVariant packet = imq::OleVariant::packet(imq::testing::insertPacketOf(rows));
    const imq::OleVariant* params[] = {&packet};
    return imq::protocol::encodeRequestFrame(2, imq::protocol::kSetDadosEtl, params,
                                             imq::protocol::TextCoding::Utf8);
  };
  // Keys of their own: the tag and a number for the ticker; the days of one month.
  auto rowOf = [&](std::size_t i) {
    return imq::testing::quoteRow(tag + std::to_string(i / 18), "2003", "02",
                                  std::to_string(10 + i % 18), 10.5 + static_cast<double>(i % 7));
  };
  // A first frame tells the bytes a row takes; the rows are then added up to the size.
  for (std::size_t i = 0; i < 1000; ++i) rows.push_back(rowOf(i));
  const std::size_t perRow = frameOf().size() / rows.size() + 1;
  while (rows.size() < payloadBytes / perRow) rows.push_back(rowOf(rows.size()));
  std::string frame = frameOf();
  while (frame.size() - imq::protocol::kFrameHeaderSize > payloadBytes) {
    rows.resize(rows.size() - 100);
    frame = frameOf();
  }
  return frame;
}

// Peers that each send two of the largest change packets at once (the second while the first
// is applied), then read both answers.
void budget(int peers, const std::vector<std::string>& extra) {
  Server server(extra);
  const std::size_t before = server.process->residentBytes();
  std::vector<std::string> frames;
  for (int p = 0; p < peers; ++p)
    for (int f = 0; f < 2; ++f)
      frames.push_back(largestPacketFrame("P" + std::to_string(p) + "F" + std::to_string(f) + "R",
                                          imq::protocol::kServerMaxFrameSize));
  std::atomic<int> answered{0}, succeeded{0};
  std::atomic<bool> done{false};
  int mostThreads = 0;
  const auto start = Clock::now();
  std::vector<std::thread> senders;
  for (int p = 0; p < peers; ++p)
    senders.emplace_back([&, p] {
      RawClient peer(server.process->port());
      peer.sendJson(attachJson(false));
      if (peer.receive().empty()) return;
      peer.setSendTimeout(300000);
      if (!peer.send(frames[2 * p]) || !peer.send(frames[2 * p + 1])) return;
      for (int f = 0; f < 2; ++f) {
        const std::string answer = peer.receive(300000);
        if (answer.empty()) return;
        ++answered;
        if (answer.find("\"value\":[true") != std::string::npos) ++succeeded;
      }
    });
  std::thread watch([&] {
    while (!done) {
      mostThreads = std::max(mostThreads, server.process->threads());
      std::this_thread::sleep_for(20ms);
    }
  });
  for (std::thread& t : senders) t.join();
  done = true;
  watch.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::string args;
  for (const std::string& a : extra) args += " " + a;
  std::printf(
      "%-34s %d peers x 2 packets of %.1f MiB%s: %d of %d answered (%d applied) in %.1f s; "
      "server resident %.1f MiB before, peak %.1f MiB; threads at most %d\n",
      "budget, two large packets a peer", peers, mib(frames[0].size()), args.c_str(),
      answered.load(), 2 * peers, succeeded.load(), seconds, mib(before),
      mib(server.process->peakResidentBytes()), mostThreads);
}

// A self-signed certificate for 127.0.0.1 and its key, made by the openssl program; false when
// it cannot be made.
bool makeCertificate(const std::string& pem, const std::string& key) {
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=imq-bench -addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + pem + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// One peer opens rate connections a second that send nothing (and keeps them open) for
// seconds, while a real client connects, attaches and calls afresh each time.
void silent(int rate, int seconds, bool tls, const std::string& pem, const std::string& key) {
  std::vector<std::string> args;
  if (tls) args = {"--tls-cert", pem, "--tls-key", key};
  Server server(args);
  std::atomic<bool> done{false};
  std::atomic<int> opened{0};
  int mostThreads = 0;
  std::thread squatter([&] {
    std::vector<std::unique_ptr<RawClient>> open;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
      const auto due = start + std::chrono::microseconds(1000000LL * opened / rate);
      std::this_thread::sleep_until(due);
      try {
        open.push_back(std::make_unique<RawClient>(server.process->port()));
        ++opened;
      } catch (const std::exception&) {
        std::this_thread::sleep_for(10ms);
      }
    }
    done = true;
  });
  std::thread watch([&] {
    while (!done) {
      mostThreads = std::max(mostThreads, server.process->threads());
      std::this_thread::sleep_for(20ms);
    }
  });
  // Give the squatter a head start: every place it can take is taken.
  std::this_thread::sleep_for(2500ms);
  int calls = 0, failures = 0;
  double slowestMs = 0;
  std::string firstFailure;
  while (!done) {
    imq::net::TNetConnection net;
    net.SetHost("127.0.0.1");
    net.SetPort(server.process->port());
    net.SetServerName(imq::protocol::kServerObjectName);
    net.SetAccess({"", tls, tls ? pem : ""});
    net.SetCallTimeout(10s);
    const auto start = Clock::now();
    try {
      imq::CheckResultServ(net.AppServer().Call("GetOpen", {}), true, 0);
      ++calls;
    } catch (const std::exception& e) {
      ++failures;
      if (firstFailure.empty()) firstFailure = imq::cp1252ToUtf8(e.what());
    }
    slowestMs = std::max(slowestMs,
                         std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::this_thread::sleep_for(100ms);
  }
  squatter.join();
  watch.join();
  std::printf(
      "%-34s %d a second for %d s (%d opened): real client served %d of %d, slowest %.0f ms; "
      "server threads at most %d%s%s\n",
      tls ? "silent connections, TLS" : "silent connections", rate, seconds, opened.load(), calls,
      calls + failures, slowestMs, mostThreads,
      firstFailure.empty() ? "" : "; first failure: ", firstFailure.c_str());
}

// Peers from addresses of their own, each attached, sending refused requests (an unknown
// method) back to back and reading the answers, for seconds.
void logFlood(int peers, int seconds) {
  Server server({});
  std::vector<std::unique_ptr<RawClient>> clients;
  std::vector<std::string> sources;
  for (int p = 0; p < peers; ++p) {
    sources.push_back("127.0.0." + std::to_string(2 + p));
    clients.push_back(std::make_unique<RawClient>(server.process->port(), sources.back().c_str()));
    clients.back()->sendJson(attachJson(false));
    clients.back()->receive();
  }
  const std::size_t before = server.process->log().size();
  std::string batch;
  for (int i = 0; i < 100; ++i)
    batch += imq::protocol::encodeFrame(
        "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"NoSuchMethod\",\"params\":[]}");
  std::atomic<long> answered{0};
  const auto start = Clock::now();
  std::vector<std::thread> floods;
  for (auto& client : clients)
    floods.emplace_back([&, c = client.get()] {
      while (Clock::now() - start < std::chrono::seconds(seconds)) {
        if (!c->send(batch)) return;
        for (int i = 0; i < 100; ++i)
          if (c->receive().empty()) return;
        answered += 100;
      }
    });
  for (std::thread& t : floods) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  server.process->stop(SIGTERM);
  const std::string log = server.process->log().substr(before);
  int named = 0;
  for (const std::string& source : sources) named += log.find(source) != std::string::npos;
  const long lines = std::count(log.begin(), log.end(), '\n');
  std::printf(
      "%-34s %d peers for %.1f s: %ld requests refused; the log grew by %.1f KiB (%ld lines), "
      "naming %d of %d peers\n",
      "log, refused requests", peers, took, answered.load(), static_cast<double>(log.size()) / 1024,
      lines, named, peers);
}

// How long the server takes to stop beside peers that do not read their answers, that have
// sent half a frame (attached and not), and that say nothing; plain and TLS.
void stopBeside(bool tls, const std::string& pem, const std::string& key) {
  std::vector<std::string> args = {"--frame-timeout", "60", "--attach-timeout", "60"};
  if (tls) args.insert(args.end(), {"--tls-cert", pem, "--tls-key", key});
  Server server(args);
  std::vector<std::unique_ptr<RawClient>> peers;
  std::thread sender;
  if (!tls) {
    peers.push_back(std::make_unique<RawClient>(server.process->port()));
    peers.back()->sendJson(attachJson(false));
    peers.back()->receive();
    RawClient* flood = peers.back().get();
    sender = std::thread([flood] {
      flood->setSendTimeout(10000);
      std::string chunk;
      for (int i = 0; i < 1 << 14; ++i) chunk.append("\0\0\0\2{}", 6);
      while (flood->send(chunk)) {
      }
    });
    peers.push_back(std::make_unique<RawClient>(server.process->port()));
    peers.back()->sendJson(attachJson(false));
    peers.back()->receive();
    peers.back()->send(imq::protocol::encodeFrame(attachJson(false)).substr(0, 10));
  }
  // Half an attach, or half a TLS handshake's first message.
  for (int i = 0; i < 8; ++i) {
    peers.push_back(std::make_unique<RawClient>(server.process->port()));
    peers.back()->send(std::string("\x16\x03\x01\x02\x00\x01", 6));
  }
  for (int i = 0; i < 100; ++i)
    peers.push_back(std::make_unique<RawClient>(server.process->port()));
  std::this_thread::sleep_for(2s);
  const int threads = server.process->threads();
  const auto start = Clock::now();
  const int status = server.process->stop(SIGTERM);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  if (sender.joinable()) sender.join();
  std::printf("%-34s %zu peers (%d server threads): stopped in %.2f s, exit status %d\n",
              tls ? "stop beside peers, TLS" : "stop beside peers", peers.size(), threads, took,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt Network looks its TLS backends up through the application object.
  QCoreApplication app(argc, argv);
  std::size_t megabytes = 400;
  std::set<std::string> cases;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0])))
      megabytes = std::stoul(a);
    else
      cases.insert(a);
  }
  auto wanted = [&](const char* name) { return cases.empty() || cases.count(name) > 0; };
  // The silent connections stay open on this side: one descriptor each.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  QTemporaryDir dir;
  const std::string tokenFile = dir.filePath("token").toStdString();
  std::ofstream(tokenFile) << kToken;
  ::chmod(tokenFile.c_str(), 0600);

  if (wanted("flood")) {
    flood("flood, attached, answers unread", megabytes, true, {});
    flood("flood before attaching, token", megabytes, false, tokenFile);
  }
  if (wanted("half")) {
    halfFrames("half frames before attaching", false, imq::server::kMaxFrameBeforeAttach,
               imq::server::kMaxFrameBeforeAttach - 1);
    halfFrames("half frames, attached", true, 16u << 20, 1u << 20);
  }
  if (wanted("squatters")) squatters(tokenFile);
  if (wanted("budget")) budget(8, {});
  const std::string pem = dir.filePath("server.pem").toStdString();
  const std::string key = dir.filePath("server.key").toStdString();
  const bool certificate = makeCertificate(pem, key);
  if (wanted("silent")) {
    silent(200, 20, false, pem, key);
    if (certificate)
      silent(200, 20, true, pem, key);
    else
      std::printf("silent connections, TLS: skipped, the openssl program made no certificate\n");
  }
  if (wanted("logflood")) logFlood(4, 18);
  if (wanted("stop")) {
    stopBeside(false, pem, key);
    if (certificate) stopBeside(true, pem, key);
  }
  return 0;
}
