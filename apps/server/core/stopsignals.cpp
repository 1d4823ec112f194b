/*
 * Carries stop signals out of the handler through a global pipe, one byte each holding the
 * signal's number, to onStop on the event loop.
 */
#include "apps/server/core/stopsignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>
#include <stdexcept>

namespace imq::server {

namespace {

int gPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signal);
  (void)!::write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
  // Non-blocking, so the read loop ends on an empty pipe instead of stalling the event loop, and a
  // full pipe cannot hang the handler.
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot create the signal pipe");
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    unsigned char byte;
    while (::read(gPipe[0], &byte, 1) == 1) onStop_(byte);
  });
}

StopSignals::~StopSignals() {
  // The default actions come back before the pipe closes, so that a later signal does not write to
  // a closed descriptor.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  notifier_.reset();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

}  // namespace imq::server
