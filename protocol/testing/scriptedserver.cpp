/*
 * Runs a small TCP server on the loopback address in one background thread. run() accepts a
 * connection and hands it to serve(), which cuts the bytes into frames, records each payload, asks
 * the handler for a reply and writes it; the next connection is accepted after serve() returns.
 * Both loops also poll the read end of a pipe, through which the destructor wakes them. The
 * handler runs on the server's thread, while the test reads the recorded requests under the mutex.
 */
#include "protocol/testing/scriptedserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "protocol/frame.h"

namespace imq::testing {

namespace {
// Takes the text between "id": (5 characters, hence at + 5) and the next comma or brace:
// {"jsonrpc":"2.0","id":7,"method":"m"} gives 7.
std::string requestId(const std::string& json) {
  // Enough for the requests our own client writes: {"jsonrpc":"2.0","id":N,...}.
  auto at = json.find("\"id\":");
  if (at == std::string::npos) return "null";
  auto end = json.find_first_of(",}", at + 5);
  return json.substr(at + 5, end - at - 5);
}

// send() may take part of the bytes, hence the loop. MSG_NOSIGNAL keeps a client that has gone
// from killing the test process with SIGPIPE; the rest of the reply is then dropped.
void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}
}  // namespace

ScriptedServer::ScriptedServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname() reads back below.
  addr.sin_port = 0;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 8) != 0 || ::pipe(wakePipe_) != 0)
    throw std::runtime_error(std::string("scripted server: ") + std::strerror(errno));
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, as run() uses the socket and the pipe at once.
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  // The byte is never read from the pipe, so it wakes whichever poll() the thread is in or comes
  // to next. The descriptors are closed after the join, when the thread can no longer use them.
  stop_ = true;
  char c = 0;
  (void)!::write(wakePipe_[1], &c, 1);
  thread_.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

std::vector<std::string> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedServer::run() {
  while (!stop_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    ++connections_;
    serve(fd);
    ::close(fd);
  }
}

void ScriptedServer::serve(int fd) {
  protocol::FrameDecoder decoder(UINT32_MAX);
  bool hanging = false;
  char buf[65536];
  while (!stop_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    // A hanging connection is still read, its bytes thrown away, so that the client's closing is
    // noticed.
    if (hanging) continue;
    // One recv() may bring several requests or part of one: feed() stops behind a complete frame,
    // and the rest of buf goes in on the next round.
    for (std::size_t at = 0; at < static_cast<std::size_t>(n) && !hanging;) {
      at += decoder.feed(buf + at, static_cast<std::size_t>(n) - at);
      if (!decoder.hasFrame()) break;
      std::string request = decoder.takeFrame();
      {
        // Held for the recording alone, so a handler may call requests() and finds the current
        // request in it.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      Reply reply = handler_(request);
      writeAll(fd, reply.bytes);
      if (reply.then == Reply::Then::Close) return;
      if (reply.then == Reply::Then::Hang) {
        hanging = true;
        break;
      }
    }
  }
}

ScriptedServer::Reply ScriptedServer::send(const std::string& json) {
  return {protocol::encodeFrame(json), Reply::Then::Continue};
}

ScriptedServer::Reply ScriptedServer::result(const std::string& requestJson,
                                             const std::string& valueJson,
                                             const std::string& byrefJson) {
  return send("{\"jsonrpc\":\"2.0\",\"id\":" + requestId(requestJson) +
              ",\"result\":{\"value\":" + valueJson + ",\"byref\":" + byrefJson + "}}");
}

ScriptedServer::Handler ScriptedServer::attachingThen(Handler next) {
  return [next = std::move(next)](const std::string& request) {
    if (request.find("\"method\":\"rpc.attach\"") != std::string::npos)
      return result(request, "true");
    return next(request);
  };
}

}  // namespace imq::testing
