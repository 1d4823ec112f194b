/*
 * Checks the reading of cgroup quota texts against fixed strings, and UsableCpus against the
 * affinity of the machine running the test. Quotas round up to whole processors, and unusable text
 * means no limit.
 */
#include "quotes/usablecpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <thread>

namespace imq::quotes {
namespace {

TEST(UsableCpusTest, CgroupQuotasRoundUpAndNoLimitIsNone) {
  struct Case {
    const char* cpuMax;
    std::optional<unsigned> cpus;
  };
  for (const Case& c :
       {Case{"max 100000\n", std::nullopt}, Case{"100000 100000\n", 1u},
        Case{"150000 100000\n", 2u}, Case{"50000 100000", 1u}, Case{"400000 100000\n", 4u},
        Case{"", std::nullopt}, Case{"garbage", std::nullopt}, Case{"0 100000", std::nullopt},
        Case{"100000 x", std::nullopt}}) {
    SCOPED_TRACE(c.cpuMax);
    EXPECT_EQ(detail::CpuMaxLimit(c.cpuMax), c.cpus);
  }
  EXPECT_EQ(detail::CfsQuotaLimit("-1\n", "100000\n"), std::nullopt);
  // 2.5 periods' worth of time rounds up to 3 processors.
  EXPECT_EQ(detail::CfsQuotaLimit("250000\n", "100000\n"), 3u);
}

TEST(UsableCpusTest, FollowsTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  const unsigned before = UsableCpus();
  EXPECT_GE(before, 1u);
  // An upper bound and not an equality, since a cgroup quota may lower the count.
  EXPECT_LE(before, static_cast<unsigned>(CPU_COUNT(&all)));
  // Bound to one processor (on a thread of its own, so that the test's process keeps its own).
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &all)) {
        CPU_SET(i, &one);
        break;
      }
    // Pid 0 is the calling thread, so the binding ends with it.
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableCpus(), 1u);
  }).join();
}

}  // namespace
}  // namespace imq::quotes
