#pragma once
// The listening socket: every connection it accepts is served by a ConnectionWorker on a
// thread of its own, with its own server object and store session. Connections that have not
// attached yet are counted apart from attached ones (ConnectionSlots), each up to the most
// connections allowed; one that finds no place is answered with an error and closed.

#include <QTcpServer>
#include <atomic>
#include <memory>
#include <vector>

#include "apps/server/core/connectionworker.h"

namespace imq::server {

class QuoteServer : public QTcpServer {
 public:
  explicit QuoteServer(ConnectionSettings settings);
  ~QuoteServer() override;

  // Stops accepting, lets every connection finish the call in hand, closes them and waits.
  void shutdown();

 protected:
  void incomingConnection(qintptr socketDescriptor) override;

 private:
  void reap();
  // Tells the client that the server is full, on this (the main) thread, without a thread of
  // its own: the error frame is sent, the client's own bytes are read and dropped until it
  // closes, or for a few seconds at most.
  void refuse(qintptr socketDescriptor);

  ConnectionSettings settings_;
  ConnectionSlots slots_;
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<ConnectionWorker>> workers_;
  int refusing_ = 0;
};

}  // namespace imq::server
