/*
 * Tracks connection places under one mutex: each starts in the unattached list and may move to the
 * attached count, or be taken and counted as closing until close(). Listed and closing places
 * share one limit, so a taken place still occupies its slot.
 */
#include "apps/server/core/connectionslots.h"

#include <sys/socket.h>

namespace imq::server {

void ConnectionSlots::take(Place& place) {
  place.taken_ = true;
  if (place.socket_ >= 0) ::shutdown(place.socket_, SHUT_RDWR);
  ++closing_;
}

std::shared_ptr<ConnectionSlots::Place> ConnectionSlots::open(Clock::time_point now,
                                                              Opening* opening) {
  auto tell = [&](Opening o) {
    if (opening) *opening = o;
  };
  std::lock_guard lock(mutex_);
  if (static_cast<int>(unattached_.size()) + closing_ >= maxUnattached_) {
    if (unattached_.empty() || now - unattached_.front()->since_ < minWait_) {
      tell(closing_ > 0 ? Opening::Freeing : Opening::Full);
      return nullptr;
    }
    take(*unattached_.front());
    unattached_.pop_front();
    tell(Opening::Freeing);
    return nullptr;
  }
  unattached_.push_back(std::make_shared<Place>(now));
  tell(Opening::Opened);
  return unattached_.back();
}

void ConnectionSlots::setSocket(Place& place, int socket) {
  std::lock_guard lock(mutex_);
  // A socket set after the place was taken is shut down here, as take() could not see it.
  place.socket_ = place.taken_ && socket >= 0 ? -1 : socket;
  if (place.taken_ && socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

bool ConnectionSlots::attach(Place& place) {
  std::lock_guard lock(mutex_);
  // A taken place already counts in closing_, so attaching it would count it twice.
  if (attached_ >= maxAttached_ || place.taken_) return false;
  unattached_.remove_if([&](const auto& p) { return p.get() == &place; });
  place.attached_ = true;
  ++attached_;
  return true;
}

void ConnectionSlots::close(Place& place) {
  std::lock_guard lock(mutex_);
  place.socket_ = -1;
  // attached_ and taken_ are never both set, so one branch settles the place.
  if (place.attached_)
    --attached_;
  else if (place.taken_)
    --closing_;
  else
    unattached_.remove_if([&](const auto& p) { return p.get() == &place; });
}

void ConnectionSlots::wakeUnattached() {
  std::lock_guard lock(mutex_);
  for (const auto& p : unattached_)
    if (p->socket_ >= 0) ::shutdown(p->socket_, SHUT_RDWR);
}

}  // namespace imq::server
