#pragma once
// One client connection, served on a thread of its own with blocking socket I/O: read a
// frame, answer it, repeat, until the client leaves, a limit is passed or the server stops. A
// stop is seen between two calls only, so the call in hand always finishes (and commits or
// rolls back). A long call (a change packet's) runs on a second thread while this one reads
// the next request and prepares it (reads its packet), so that it is ready when the call
// before it is done; answers go in the order the requests came.
//
// What a peer can make the server hold is bounded: past one request read ahead while a long
// call runs, no byte is taken before the request in hand is answered, and the socket reads at
// most 64 KiB ahead, so a peer that sends without reading its answers fills its own buffers
// and then waits (or is dropped when an answer cannot be sent within the frame timeout). Before it
// attaches, a connection has its attach deadline and frames of 64 KiB at most; a frame's buffer
// grows with the bytes that come, not with the length its header announces.

#include <QAbstractSocket>
#include <QSslConfiguration>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apps/server/core/connectionslots.h"
#include "apps/server/core/serverobject.h"

namespace imq::server {

struct ConnectionSettings {
  ConnectionObjectFactory factory;
  std::uint32_t maxFrameSize = 0;
  // How long a frame may take from its first byte to its last, a response to be sent, and a
  // TLS handshake to finish, before the connection is dropped.
  int frameTimeoutMs = 30000;
  // A connection that sends no request for this long is closed; 0: never.
  int idleTimeoutMs = 600000;
  // A connection not attached this long after it was taken (its TLS handshake included) is
  // closed.
  int attachTimeoutMs = 10000;
  // The token an attach must present; empty: none asked.
  std::string accessToken;
  // Set: every connection is TLS with this certificate and key.
  std::optional<QSslConfiguration> tls;
  // The most connections attached at once; an attach over it is refused with an error. As
  // many more may be connected and not attached yet; the one over those is refused too.
  int maxConnections = 64;
};

// The largest frame taken from a connection that has not attached: an attach with the longest
// name and token a server takes fits many times over.
inline constexpr std::uint32_t kMaxFrameBeforeAttach = 64u << 10;

class ConnectionWorker {
 public:
  // Takes the connected socket descriptor and its place among the connections not attached
  // yet (from places.open()), and starts serving it at once; gives the place back when it
  // closes.
  ConnectionWorker(qintptr socketDescriptor, const ConnectionSettings& settings,
                   ConnectionSlots& places, std::shared_ptr<ConnectionSlots::Place> place,
                   const std::atomic<bool>& stopping);
  ~ConnectionWorker();  // waits for the thread
  ConnectionWorker(const ConnectionWorker&) = delete;
  ConnectionWorker& operator=(const ConnectionWorker&) = delete;

  bool finished() const { return finished_; }

 private:
  void run(qintptr socketDescriptor);

  // The refusal of a frame over the maximum: an error frame, then the rest of what the peer
  // sends is read and dropped for a while, so that it can finish sending and read the error.
  void refuseFrame(QTcpSocket& socket, const std::string& why);

  const ConnectionSettings& settings_;
  ConnectionSlots& slots_;
  const std::shared_ptr<ConnectionSlots::Place> place_;
  const std::atomic<bool>& stopping_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// What a connection over the most is told (and the log says), before "; try again later".
std::string serverFull(int maxConnections);

// "ADDRESS:PORT" of the socket's peer, an IPv6 address in brackets.
std::string peerOf(const QAbstractSocket& socket);

}  // namespace imq::server
