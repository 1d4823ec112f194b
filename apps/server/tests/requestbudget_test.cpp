// The request budget: shares take bytes in the order they asked, once they fit; one larger
// than the budget goes nearly alone; what is kept for reuse is wanted back while one waits.

#include "apps/server/core/requestbudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace imq::server {
namespace {

TEST(RequestBudget, SharesTakeWhatFitsInTheOrderTheyAskedAndOneLargerGoesNearlyAlone) {
  RequestBudget budget(100);
  RequestBudget::Share a(budget), b(budget), c(budget);
  EXPECT_TRUE(a.take(60, 0));
  EXPECT_FALSE(budget.wanted());
  // b waits for 50: 110 would pass the budget; c, asking after it, waits behind it although
  // its 30 would fit.
  EXPECT_FALSE(b.take(50, 0));
  EXPECT_TRUE(budget.wanted());
  EXPECT_FALSE(c.take(30, 0));
  // What a's request turned out to hold is less: b fits now, and then c.
  a.set(40);
  EXPECT_TRUE(b.take(50, 0));
  EXPECT_FALSE(c.take(30, 0));  // 120
  a.set(0);
  EXPECT_TRUE(c.take(30, 0));
  EXPECT_FALSE(budget.wanted());
  EXPECT_EQ(budget.held(), 80u);
  // More than the whole budget: only once little else is held (an eighth of it).
  RequestBudget::Share large(budget);
  EXPECT_FALSE(large.take(500, 0));
  b.set(0);
  EXPECT_FALSE(large.take(500, 0));
  c.set(12);
  EXPECT_TRUE(large.take(500, 0));
  EXPECT_EQ(budget.held(), 512u);
  EXPECT_EQ(budget.mostHeld(), 512u);
}

TEST(RequestBudget, AWaitEndsWhenMemoryComesBackAndAShareThatGoesGivesAllBack) {
  RequestBudget budget(100);
  auto first = std::make_unique<RequestBudget::Share>(budget);
  ASSERT_TRUE(first->take(90, 0));
  std::atomic<bool> took{false};
  std::thread waiter([&] {
    RequestBudget::Share second(budget);
    took = second.take(50, 60000);
  });
  while (!budget.wanted()) std::this_thread::yield();
  first.reset();  // the connection closes
  waiter.join();
  EXPECT_TRUE(took);
  EXPECT_EQ(budget.held(), 0u);
  // A share that leaves the line lets the next one go.
  RequestBudget::Share a(budget), b(budget), c(budget);
  ASSERT_TRUE(a.take(80, 0));
  EXPECT_FALSE(b.take(50, 0));
  EXPECT_FALSE(c.take(10, 0));
  b.leaveLine();
  EXPECT_TRUE(c.take(10, 0));
}

}  // namespace
}  // namespace imq::server
