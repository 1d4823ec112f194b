#pragma once
// One client connection that has sent something, served on a thread of its own with blocking
// socket I/O: read a frame, answer it, repeat, until the client leaves, a limit is passed or
// the server stops. A stop is seen between two calls only, so the call in hand always finishes
// (and commits or rolls back); a frame half received when the stop comes has a moment to be
// finished, and an answer a moment to be sent, so the connection ends within about a second of
// the stop whatever the peer does. A long call (a change packet's) runs on a second thread
// while this one reads the next request and prepares it (reads its packet), so that it is ready
// when the call before it is done; answers go in the order the requests came. When the second
// thread cannot be started, the call runs on this one.
//
// What a peer can make the server hold is bounded: past one request read ahead while a long
// call runs, no byte is taken before the request in hand is answered, and the socket reads at
// most 64 KiB ahead, so a peer that sends without reading its answers fills its own buffers
// and then waits (or is dropped when an answer cannot be sent within the frame timeout). Before it
// attaches, a connection has its attach deadline and frames of 64 KiB at most; a frame's buffer
// grows with the bytes that come, not with the length its header announces. A frame over 64 KiB
// is read only once the server's request budget has its bytes (RequestBudget): until then the
// peer waits. A request the server has not the memory for is read, dropped and answered with an
// error.

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apps/server/core/connectionslots.h"
#include "apps/server/core/serverobject.h"

class QTcpSocket;

namespace imq::server {

class LogThrottle;
class RequestBudget;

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
  // The bytes the server holds for requests, all connections together.
  std::size_t requestBudget = std::size_t{256} << 20;
};

// The largest frame taken from a connection that has not attached: an attach with the longest
// name and token a server takes fits many times over. Frames up to this size are also read
// without waiting for the request budget.
inline constexpr std::uint32_t kMaxFrameBeforeAttach = 64u << 10;

// What a request of a frame of n bytes is counted against the request budget before it is
// read: the frame, its reading (the JSON parser's buffers, five and a half times the text) and
// the change packet read from it (a quote packet's table and parser, about nine and a half times
// its text). Once read and prepared, what it holds is counted instead.
inline constexpr std::size_t kRequestCostPerByte = 11;

// The shared state every connection's thread works with, owned by the listener.
struct ConnectionShared {
  const ConnectionSettings& settings;
  ConnectionSlots& places;
  RequestBudget& budget;
  LogThrottle& log;
  const std::atomic<bool>& stopping;
};

class ConnectionWorker {
 public:
  // Takes the connected socket descriptor (once its thread has started), its place among the
  // connections not attached yet (from places.open()) and its attach deadline, and starts
  // serving it at once; gives the place back when it closes, and then calls finished (on its
  // own thread). Raises std::system_error when the thread cannot be started: the descriptor is
  // then the caller's.
  ConnectionWorker(qintptr socketDescriptor, const ConnectionShared& shared,
                   std::shared_ptr<ConnectionSlots::Place> place, QDeadlineTimer attachDeadline,
                   std::function<void()> finished);
  ~ConnectionWorker();  // waits for the thread
  ConnectionWorker(const ConnectionWorker&) = delete;
  ConnectionWorker& operator=(const ConnectionWorker&) = delete;

  bool finished() const { return finished_; }

 private:
  void run(qintptr socketDescriptor);
  void serve(QTcpSocket& socket, const std::string& peer);

  // The refusal of a frame over the maximum: an error frame, then the rest of what the peer
  // sends is read and dropped for a while, so that it can finish sending and read the error.
  void refuseFrame(QTcpSocket& socket, const std::string& why);
  // Sends a whole frame within the frame timeout (a moment once the server stops).
  bool writeFrame(QTcpSocket& socket, const std::string& frame);
  void logAbout(const std::string& text);
  // The server stops, and the moment its peer had is over (counted from the first look).
  bool stopGraceOver();

  const ConnectionShared shared_;
  const std::shared_ptr<ConnectionSlots::Place> place_;
  const QDeadlineTimer attachDeadline_;
  const std::function<void()> onFinished_;
  std::string host_;  // the peer's address, for the log's bounds
  std::optional<QDeadlineTimer> stopDeadline_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// What a connection over the most is told (and the log says), before "; try again later".
std::string serverFull(int maxConnections);

// "ADDRESS:PORT" of the socket's peer, an IPv6 address in brackets.
std::string peerOf(const QAbstractSocket& socket);
// The same without the port.
std::string hostOf(const QAbstractSocket& socket);

}  // namespace imq::server
