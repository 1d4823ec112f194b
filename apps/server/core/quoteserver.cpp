#include "apps/server/core/quoteserver.h"

#include <unistd.h>

#include <algorithm>

namespace imq::appserver {

QuoteServer::QuoteServer(ConnectionSettings settings) : settings_(std::move(settings)) {}

QuoteServer::~QuoteServer() {
  shutdown();
}

void QuoteServer::incomingConnection(qintptr socketDescriptor) {
  reap();
  if (stopping_) {
    ::close(static_cast<int>(socketDescriptor));
    return;
  }
  workers_.push_back(std::make_unique<ConnectionWorker>(socketDescriptor, settings_, stopping_));
}

void QuoteServer::reap() {
  std::erase_if(workers_, [](const auto& w) { return w->finished(); });
}

void QuoteServer::shutdown() {
  close();
  stopping_ = true;
  workers_.clear();  // each worker's destructor waits for its thread
}

}  // namespace imq::appserver
