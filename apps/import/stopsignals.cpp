#include "apps/import/stopsignals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace imq::import {

namespace {

volatile sig_atomic_t gRequested = 0;
// Written by the handler, so kept where it needs no allocation.
char gNotice[512];
std::size_t gNoticeSize = 0;
struct sigaction gPreviousInt {
}, gPreviousTerm{};

void onStopSignal(int signal) {
  if (gRequested) {
    // The second one: the user means it. The default action ends the process.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    return;
  }
  gRequested = 1;
  if (gNoticeSize > 0) (void)!::write(STDERR_FILENO, gNotice, gNoticeSize);
}

}  // namespace

StopSignals::StopSignals(const std::string& notice) {
  gRequested = 0;
  gNoticeSize = std::min(notice.size(), sizeof gNotice);
  std::memcpy(gNotice, notice.data(), gNoticeSize);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the socket and file calls in progress go on
  ::sigaction(SIGINT, &action, &gPreviousInt);
  ::sigaction(SIGTERM, &action, &gPreviousTerm);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &gPreviousInt, nullptr);
  ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
}

bool StopSignals::requested() {
  return gRequested != 0;
}

}  // namespace imq::import
