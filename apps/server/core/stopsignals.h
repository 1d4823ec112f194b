#pragma once
// SIGINT and SIGTERM, turned into a call on the main thread's event loop: the handler only
// writes a byte to a pipe, which a QSocketNotifier watches.

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace imq::server {

class StopSignals {
 public:
  // onStop runs on the thread that made this object, once per signal. One instance at a time.
  explicit StopSignals(std::function<void(int signal)> onStop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(int)> onStop_;
};

}  // namespace imq::server
