// The places for connections: attached and not attached yet counted apart, and a newcomer
// taking the place of one that has waited without attaching.

#include "apps/server/core/connectionslots.h"

#include <gtest/gtest.h>

namespace imq::server {
namespace {

using namespace std::chrono_literals;
using Clock = ConnectionSlots::Clock;

TEST(ConnectionSlots, ANewcomerTakesThePlaceOfTheOldestThatWaitedWithoutAttaching) {
  ConnectionSlots slots(1, 2, 2s);
  const Clock::time_point t0 = Clock::now();
  auto first = slots.open(t0);
  auto second = slots.open(t0 + 500ms);
  ASSERT_TRUE(first && second);
  // Every place taken by connections that came within the wait: refused.
  EXPECT_EQ(slots.open(t0 + 1900ms), nullptr);
  // The first has waited long enough: its place goes to the newcomer, and it may not attach.
  auto third = slots.open(t0 + 2s);
  ASSERT_TRUE(third);
  EXPECT_TRUE(first->taken());
  EXPECT_FALSE(second->taken());
  EXPECT_FALSE(slots.attach(*first));
  slots.close(*first);
  // The one attached place; attaching frees an unattached one.
  EXPECT_TRUE(slots.attach(*second));
  EXPECT_FALSE(slots.attach(*third));
  auto fourth = slots.open(t0 + 2100ms);
  ASSERT_TRUE(fourth);
  EXPECT_FALSE(third->taken());
  // Closing an attached connection frees its place for the next attach.
  slots.close(*second);
  EXPECT_TRUE(slots.attach(*third));
  slots.close(*fourth);
  EXPECT_TRUE(slots.open(t0 + 2200ms));
}

}  // namespace
}  // namespace imq::server
