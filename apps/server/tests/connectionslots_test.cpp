// The places for connections: attached and not attached yet counted apart, and a newcomer
// taking the place of one that has waited without attaching.

#include "apps/server/core/connectionslots.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
  ConnectionSlots::Opening opening;
  EXPECT_EQ(slots.open(t0 + 1900ms, &opening), nullptr);
  EXPECT_EQ(opening, ConnectionSlots::Opening::Full);
  // The first has waited long enough: it is told to go, and may not attach; the newcomer has
  // its place once it has closed (so its thread has ended).
  EXPECT_EQ(slots.open(t0 + 2s, &opening), nullptr);
  EXPECT_EQ(opening, ConnectionSlots::Opening::Freeing);
  EXPECT_TRUE(first->taken());
  EXPECT_FALSE(second->taken());
  EXPECT_FALSE(slots.attach(*first));
  EXPECT_EQ(slots.open(t0 + 2s, &opening), nullptr);
  EXPECT_EQ(opening, ConnectionSlots::Opening::Freeing);
  slots.close(*first);
  auto third = slots.open(t0 + 2s, &opening);
  ASSERT_TRUE(third);
  EXPECT_EQ(opening, ConnectionSlots::Opening::Opened);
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

TEST(ConnectionSlots, ATakenPlaceShutsItsSocketDownToWakeItsConnection) {
  ConnectionSlots slots(1, 1, 2s);
  const Clock::time_point t0 = Clock::now();
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  auto waiting = slots.open(t0);
  slots.setSocket(*waiting, pair[0]);
  EXPECT_EQ(slots.open(t0 + 3s), nullptr);
  EXPECT_TRUE(waiting->taken());
  // What waits on the socket sees its end at once.
  pollfd p{pair[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  char c;
  EXPECT_EQ(::recv(pair[0], &c, 1, 0), 0);
  slots.setSocket(*waiting, -1);
  slots.close(*waiting);
  EXPECT_TRUE(slots.open(t0 + 3s));
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace imq::server
