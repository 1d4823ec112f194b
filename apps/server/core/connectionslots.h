#pragma once
// The places for connections: up to a number attached to a server object, and as many again
// that have not attached yet, counted apart, so that connections that never attach (and are
// closed at their attach deadline) cannot keep a client that does attach out. Shared by the
// listening thread, which opens places, and the connections' threads, which attach and close.

#include <mutex>

namespace imq::appserver {

class ConnectionSlots {
 public:
  explicit ConnectionSlots(int maxAttached, int maxUnattached)
      : maxAttached_(maxAttached), maxUnattached_(maxUnattached) {}

  int maxAttached() const { return maxAttached_; }
  int maxUnattached() const { return maxUnattached_; }

  // A new connection's place among those not attached; false when they are all taken.
  bool open() {
    std::lock_guard lock(mutex_);
    if (unattached_ >= maxUnattached_) return false;
    ++unattached_;
    return true;
  }
  // Moves a connection to the attached places; false (and it stays where it was) when they
  // are all taken.
  bool attach() {
    std::lock_guard lock(mutex_);
    if (attached_ >= maxAttached_) return false;
    --unattached_;
    ++attached_;
    return true;
  }
  // Gives back the place of a connection that closes.
  void close(bool attached) {
    std::lock_guard lock(mutex_);
    --(attached ? attached_ : unattached_);
  }

 private:
  const int maxAttached_;
  const int maxUnattached_;
  std::mutex mutex_;
  int attached_ = 0;
  int unattached_ = 0;
};

}  // namespace imq::appserver
