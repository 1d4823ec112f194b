#include "apps/server/core/connectionslots.h"

namespace imq::server {

std::shared_ptr<ConnectionSlots::Place> ConnectionSlots::open(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (static_cast<int>(unattached_.size()) >= maxUnattached_) {
    if (unattached_.empty() || now - unattached_.front()->since_ < minWait_) return nullptr;
    unattached_.front()->taken_ = true;
    unattached_.pop_front();
  }
  unattached_.push_back(std::make_shared<Place>(now));
  return unattached_.back();
}

bool ConnectionSlots::attach(Place& place) {
  std::lock_guard lock(mutex_);
  if (attached_ >= maxAttached_ || place.taken_) return false;
  unattached_.remove_if([&](const auto& p) { return p.get() == &place; });
  place.attached_ = true;
  ++attached_;
  return true;
}

void ConnectionSlots::close(Place& place) {
  std::lock_guard lock(mutex_);
  if (place.attached_)
    --attached_;
  else
    unattached_.remove_if([&](const auto& p) { return p.get() == &place; });
}

}  // namespace imq::server
