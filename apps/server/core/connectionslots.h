#pragma once
// The places for connections that have sent something: up to a number attached to a server
// object, and as many again that have not attached yet, counted apart (a connection that has
// sent nothing has no place: it waits on the listening thread, see QuoteServer). Each place is
// a thread, so the places bound the server's threads. When the unattached places are all
// taken, a newcomer takes the place of the oldest one that has waited a while without
// attaching: that one is told to close (its socket is shut down, which wakes it wherever it
// waits, a TLS handshake included), and the newcomer has the place once it has closed. So
// connections that never attach cannot keep a client that does attach out, however many of
// them there are. Shared by the listening thread, which opens places, and the connections'
// threads, which attach and close.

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
    int socket_ = -1;        // under the slots' mutex: shut down when the place is taken
  };

  // What open() found.
  enum class Opening {
    Opened,   // a place
    Freeing,  // none yet: the oldest was told to close; ask again when a place is closed
    Full,     // none: every unattached connection came within minWait
  };

  // minWait: how long a connection waits unattached before a newer one may take its place;
  // far longer than a client takes to attach.
  ConnectionSlots(int maxAttached, int maxUnattached,
                  Clock::duration minWait = std::chrono::seconds(2))
      : maxAttached_(maxAttached), maxUnattached_(maxUnattached), minWait_(minWait) {}

  int maxAttached() const { return maxAttached_; }
  int maxUnattached() const { return maxUnattached_; }

  // A new connection's place among those not attached (null unless *opening is Opened).
  std::shared_ptr<Place> open(Clock::time_point now = Clock::now(), Opening* opening = nullptr);
  // The socket (descriptor) to shut down when the place is taken, or -1 before the connection
  // closes it.
  void setSocket(Place& place, int socket);
  // Moves a connection to the attached places; false (and it stays where it was) when they
  // are all taken, or its place was taken.
  bool attach(Place& place);
  // Gives back the place of a connection that closes.
  void close(Place& place);
  // Shuts down the sockets of every connection not attached (the server stops).
  void wakeUnattached();

 private:
  void take(Place& place);  // under mutex_

  const int maxAttached_;
  const int maxUnattached_;
  const Clock::duration minWait_;
  std::mutex mutex_;
  int attached_ = 0;
  int closing_ = 0;  // places taken whose connections have not closed yet
  std::list<std::shared_ptr<Place>> unattached_;  // oldest first
};

}  // namespace imq::server
