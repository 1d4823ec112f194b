#pragma once
// One client connection, served on a thread of its own with blocking socket I/O: read a
// frame, answer it, repeat, until the client leaves or the server stops. A stop is seen
// between two calls only, so the call in hand always finishes (and commits or rolls back).

#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <thread>

#include "apps/server/core/serverobject.h"

namespace imq::appserver {

struct ConnectionSettings {
  ConnectionObjectFactory factory;
  std::uint32_t maxFrameSize = 0;
  // How long a frame may stay half received, and a response unsent, before the connection
  // is dropped.
  int ioTimeoutMs = 60000;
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

}  // namespace imq::appserver
