#pragma once
// How many processors this process may use at once: the ones its CPU affinity allows
// (sched_getaffinity), fewer when its cgroup's CPU quota (cgroup v2 cpu.max, or v1
// cpu.cfs_quota_us over cpu.cfs_period_us) gives it less time than that, rounded up. A
// container limited to 1.5 processors on a 64-core machine is 2, not 64.

#include <optional>
#include <string_view>

namespace imq::quotes {

// At least 1.
unsigned UsableCpus();

namespace detail {

// The processors a cgroup v2 cpu.max text ("QUOTA PERIOD", "max PERIOD") allows, rounded up;
// nullopt for no limit or a text that is not one.
std::optional<unsigned> CpuMaxLimit(std::string_view cpuMax);
// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us (a quota of -1: no limit).
std::optional<unsigned> CfsQuotaLimit(std::string_view quotaUs, std::string_view periodUs);

}  // namespace detail

}  // namespace imq::quotes
