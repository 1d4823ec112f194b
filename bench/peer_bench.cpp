// What one peer can make a real imq-server hold, read from the server's /proc/PID/status
// (VmRSS now, VmHWM at its most), while a real client is served through the connection
// component:
//   - a flood of tiny complete requests (\0\0\0\2{}) sent without reading an answer, attached
//     and, on a server with an access token, before attaching;
//   - half-sent frames on every place: before attaching (64 KiB frames at most), and attached
//     (the buffer grows with the bytes that came, not with the announced 16 MiB);
//   - connections that never attach on every place, and a real client coming after them.
// Prints one line per case.
//
//   peer_bench [flood MB]   (default 400)

#include <sys/stat.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/server/core/connectionworker.h"
#include "apps/server/testing/rawclient.h"
#include "apps/server/testing/serverprocess.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"
#include "protocol/frame.h"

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

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 400;
  QTemporaryDir dir;
  const std::string tokenFile = dir.filePath("token").toStdString();
  std::ofstream(tokenFile) << kToken;
  ::chmod(tokenFile.c_str(), 0600);

  flood("flood, attached, answers unread", megabytes, true, {});
  flood("flood before attaching, token", megabytes, false, tokenFile);
  halfFrames("half frames before attaching", false, imq::server::kMaxFrameBeforeAttach,
             imq::server::kMaxFrameBeforeAttach - 1);
  halfFrames("half frames, attached", true, 16u << 20, 1u << 20);
  squatters(tokenFile);
  return 0;
}
