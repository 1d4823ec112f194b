#include "base/stopsignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace imq {

namespace {

// Read and written by the handler, so kept where it needs no allocation. The signal may be taken
// by any of the process's threads while others read the flag: an atomic, lock-free, so that the
// handler may use it.
std::atomic<int> gRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);
bool gEndOnSecond = false;
char gNotice[512];
std::size_t gNoticeSize = 0;
int gPipe[2] = {-1, -1};
struct sigaction gPreviousInt {
}, gPreviousTerm{}, gPreviousHup{};
bool gHangup = false;

extern "C" void onStopSignal(int signal) {
  const int saved = errno;
  if (gRequested && gEndOnSecond) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    errno = saved;
    return;
  }
  if (gRequested.exchange(1) == 0 && gNoticeSize > 0)
    (void)!::write(STDERR_FILENO, gNotice, gNoticeSize);
  if (gPipe[1] >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(gPipe[1], &byte, 1);
  }
  errno = saved;
}

void closePipe() {
  for (int& fd : gPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

StopSignals::StopSignals(Options options) : onStop_(std::move(options.onStop)) {
  gRequested = 0;
  gEndOnSecond = options.endOnSecond;
  gNoticeSize = std::min(options.notice.size(), sizeof gNotice);
  std::memcpy(gNotice, options.notice.data(), gNoticeSize);
  if (onStop_) {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
      throw std::runtime_error(std::string("cannot create the signal pipe: ") +
                               std::strerror(errno));
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      unsigned char byte;
      while (::read(gPipe[0], &byte, 1) == 1) onStop_(byte);
    });
  }
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the socket and file calls in progress go on
  ::sigaction(SIGINT, &action, &gPreviousInt);
  ::sigaction(SIGTERM, &action, &gPreviousTerm);
  gHangup = options.hangup;
  if (gHangup) ::sigaction(SIGHUP, &action, &gPreviousHup);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &gPreviousInt, nullptr);
  ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
  if (gHangup) ::sigaction(SIGHUP, &gPreviousHup, nullptr);
  gHangup = false;
  notifier_.reset();
  closePipe();
}

bool StopSignals::requested() {
  return gRequested != 0;
}

}  // namespace imq
