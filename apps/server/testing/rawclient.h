#pragma once
// A bare TCP client speaking frames, for what the connection component would never send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "protocol/frame.h"
#include "protocol/rdmcontract.h"

namespace imq::testing {

// The attach to the server's object, without a token.
inline const std::string kAttachRequest =
    "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"rpc.attach\",\"params\":[\"" +
    std::string(protocol::kServerObjectName) + "\"]}";

class RawClient {
 public:
  // From source (an IPv4 address of this machine, "127.0.0.2") when given.
  explicit RawClient(int port, const char* source = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, source, &from.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd_);
        throw std::runtime_error(std::string("cannot connect from ") + source);
      }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot connect to the test server");
    }
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // The port this end has.
  int localPort() const {
    sockaddr_in addr{};
    socklen_t size = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size);
    return ntohs(addr.sin_port);
  }

  // Sends that stay blocked this long (the server reads nothing) fail.
  void setSendTimeout(int ms) {
    timeval t{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
  }

  // False when the server has closed the connection (or a send timed out).
  bool send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool sendJson(const std::string& json) { return send(protocol::encodeFrame(json)); }

  // The next frame's JSON; empty when the connection closed first (or nothing came in time).
  std::string receive(int timeoutMs = 20000) {
    for (;;) {
      unread_.erase(0, decoder_.feed(unread_.data(), unread_.size()));
      if (decoder_.hasFrame()) return decoder_.takeFrame();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return {};
      char buf[65536];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return {};
      unread_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // True when the server closes the connection within the time.
  bool closedByServer(int timeoutMs = 20000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    return ::recv(fd_, &c, 1, 0) <= 0;
  }

 private:
  int fd_ = -1;
  protocol::FrameDecoder decoder_{UINT32_MAX};
  std::string unread_;  // received bytes after the last frame handed out
};

}  // namespace imq::testing
