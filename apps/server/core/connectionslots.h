#pragma once
// The places for connections: up to a number attached to a server object, and as many again
// that have not attached yet, counted apart. When those are all taken, a new connection takes
// the place of the oldest one that has waited a while without attaching, which is told to
// close; so connections that never attach cannot keep a client that does attach out, however
// many of them there are. Shared by the listening thread, which opens places, and the
// connections' threads, which attach and close.

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>

namespace imq::server {

class ConnectionSlots {
 public:
  using Clock = std::chrono::steady_clock;

  // One connection's place.
  class Place {
   public:
    explicit Place(Clock::time_point since) : since_(since) {}
    // Set when a newer connection took this place: close without a word.
    bool taken() const { return taken_; }

   private:
    friend class ConnectionSlots;
    const Clock::time_point since_;
    std::atomic<bool> taken_{false};
    bool attached_ = false;  // under the slots' mutex
  };

  // minWait: how long a connection waits unattached before a newer one may take its place;
  // far longer than a client takes to attach.
  ConnectionSlots(int maxAttached, int maxUnattached,
                  Clock::duration minWait = std::chrono::seconds(2))
      : maxAttached_(maxAttached), maxUnattached_(maxUnattached), minWait_(minWait) {}

  int maxAttached() const { return maxAttached_; }
  int maxUnattached() const { return maxUnattached_; }

  // A new connection's place among those not attached, or null when they are all taken by
  // connections that came within minWait.
  std::shared_ptr<Place> open(Clock::time_point now = Clock::now());
  // Moves a connection to the attached places; false (and it stays where it was) when they
  // are all taken, or its place was taken.
  bool attach(Place& place);
  // Gives back the place of a connection that closes.
  void close(Place& place);

 private:
  const int maxAttached_;
  const int maxUnattached_;
  const Clock::duration minWait_;
  std::mutex mutex_;
  int attached_ = 0;
  std::list<std::shared_ptr<Place>> unattached_;  // oldest first
};

}  // namespace imq::server
