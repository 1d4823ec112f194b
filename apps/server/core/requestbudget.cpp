#include "apps/server/core/requestbudget.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>

namespace imq::server {

void returnLargeBuffersWhenFreed() {
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

std::size_t RequestBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t RequestBudget::mostHeld() const {
  std::lock_guard lock(mutex_);
  return mostHeld_;
}

bool RequestBudget::wanted() const {
  std::lock_guard lock(mutex_);
  return !line_.empty();
}

bool RequestBudget::fits(std::size_t bytes) const {
  // One larger than nearly the whole budget counts as that: it goes when the budget holds
  // little else (an eighth of it at most: the small requests of other connections).
  return held_ + std::min(bytes, limit_ - limit_ / 8) <= limit_;
}

void RequestBudget::setLocked(Share& share, std::size_t bytes) {
  held_ = held_ - share.held_ + bytes;
  share.held_ = bytes;
  mostHeld_ = std::max(mostHeld_, held_);
}

RequestBudget::Share::~Share() {
  leaveLine();
  set(0);
}

bool RequestBudget::Share::take(std::size_t bytes, int waitMs) {
  RequestBudget& b = budget_;
  std::unique_lock lock(b.mutex_);
  if (!waiting_) {
    b.line_.push_back(this);
    waiting_ = true;
  }
  const bool turn = b.changed_.wait_for(lock, std::chrono::milliseconds(waitMs),
                                        [&] { return b.line_.front() == this && b.fits(bytes); });
  if (!turn) return false;
  b.line_.pop_front();
  waiting_ = false;
  b.setLocked(*this, held_ + bytes);
  lock.unlock();
  b.changed_.notify_all();  // the next in line may fit too
  return true;
}

void RequestBudget::Share::set(std::size_t bytes) {
  RequestBudget& b = budget_;
  bool less;
  {
    std::lock_guard lock(b.mutex_);
    less = bytes < held_;
    b.setLocked(*this, bytes);
  }
  if (less) b.changed_.notify_all();
}

void RequestBudget::Share::leaveLine() {
  RequestBudget& b = budget_;
  {
    std::lock_guard lock(b.mutex_);
    if (!waiting_) return;
    std::erase(b.line_, this);
    waiting_ = false;
  }
  b.changed_.notify_all();  // the next may be at the head now
}

}  // namespace imq::server
