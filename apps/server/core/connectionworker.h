#pragma once
// One client connection, served on a thread of its own with blocking socket I/O: read a
// frame, answer it, repeat, until the client leaves, a limit is passed or the server stops. A
// stop is seen between two calls only, so the call in hand always finishes (and commits or
// rolls back).

#include <QAbstractSocket>
#include <QSslConfiguration>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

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
  // The token an attach must present; empty: none asked.
  std::string accessToken;
  // Set: every connection is TLS with this certificate and key.
  std::optional<QSslConfiguration> tls;
  // The most connections served at once; the one over it is refused with an error.
  int maxConnections = 64;
};

class ConnectionWorker {
 public:
  // Takes the connected socket descriptor and starts serving it at once.
  ConnectionWorker(qintptr socketDescriptor, const ConnectionSettings& settings,
                   const std::atomic<bool>& stopping);
  ~ConnectionWorker();  // waits for the thread
  ConnectionWorker(const ConnectionWorker&) = delete;
  ConnectionWorker& operator=(const ConnectionWorker&) = delete;

  bool finished() const { return finished_; }

 private:
  void run(qintptr socketDescriptor);

  const ConnectionSettings& settings_;
  const std::atomic<bool>& stopping_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// "ADDRESS:PORT" of the socket's peer, an IPv6 address in brackets.
std::string peerOf(const QAbstractSocket& socket);

}  // namespace imq::server
