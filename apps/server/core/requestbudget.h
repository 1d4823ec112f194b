#pragma once
// One budget for the bytes the server holds for requests, shared by every connection: the
// frames being read, the requests read and prepared (a change packet read into its table),
// and what the server objects keep for the next request. A connection asks for a large
// request's bytes after the frame's header and before any of its payload, and waits, reading
// nothing, until they fit; so the server's memory for requests stays within the budget,
// however many peers send how much.
//
// Connections are served in the order they asked: one waiting for a large request is not passed
// by later ones. A request larger than nearly the whole budget goes once little else is held
// (an eighth of the budget at most), and may then take it past its limit. While
// one waits, what is kept only for reuse is wanted back (wanted()); the connections give it
// back at their next look.
//
// A share is first counted an estimate, and then what its requests turned out to hold; when
// that is more, the budget is over its limit for as long, and later requests wait longer.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace imq::server {

// Makes the heap give a large buffer back to the system as soon as it is freed (a fixed mmap
// threshold of 1 MiB), so that what the budget counts is what the process holds. By default
// glibc raises the threshold after the first large buffer is freed, and later ones then come
// from arenas that keep them after they are freed, one arena per thread: 8 peers each sending
// two 16 MiB packets took the server to 669 MiB with a budget of 256 MiB, 243 MiB with this.
void returnLargeBuffersWhenFreed();

class RequestBudget {
 public:
  explicit RequestBudget(std::size_t limit) : limit_(limit) {}
  RequestBudget(const RequestBudget&) = delete;
  RequestBudget& operator=(const RequestBudget&) = delete;

  std::size_t limit() const { return limit_; }
  std::size_t held() const;
  // The most held at once since the start.
  std::size_t mostHeld() const;
  // A connection waits for bytes: those kept for reuse should be given back.
  bool wanted() const;

  // One connection's part of the budget: what it holds, and its turn while it waits.
  class Share {
   public:
    explicit Share(RequestBudget& budget) : budget_(budget) {}
    ~Share();  // gives everything back
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    std::size_t held() const { return held_; }
    // Takes bytes more once it is this share's turn and they fit, waiting up to waitMs; false
    // when they did not come in that time (the turn is kept for the next call).
    bool take(std::size_t bytes, int waitMs);
    // Holds bytes from now on, more or fewer than before, at once: what its requests turned out
    // to hold. Keeps the turn of a share that waits.
    void set(std::size_t bytes);
    // Gives up the turn of a share that waits.
    void leaveLine();

   private:
    friend class RequestBudget;
    RequestBudget& budget_;
    std::size_t held_ = 0;  // under the budget's mutex
    bool waiting_ = false;
  };

 private:
  bool fits(std::size_t bytes) const;
  void setLocked(Share& share, std::size_t bytes);

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::size_t mostHeld_ = 0;
  std::deque<Share*> line_;  // the shares that wait, in the order they asked
};

}  // namespace imq::server
