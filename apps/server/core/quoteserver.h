#pragma once
// The listening socket: every connection it accepts is served by a ConnectionWorker on a
// thread of its own, with its own server object and store session.

#include <QTcpServer>
#include <atomic>
#include <memory>
#include <vector>

#include "apps/server/core/connectionworker.h"

namespace imq::appserver {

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

  ConnectionSettings settings_;
  std::atomic<bool> stopping_{false};
  std::vector<std::unique_ptr<ConnectionWorker>> workers_;
};

}  // namespace imq::appserver
