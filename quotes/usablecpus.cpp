/*
 * Works out how many processors this process may use: the count in its affinity mask, lowered to
 * the tightest cgroup quota if there is one, and at least 1. Quotas come from cgroup v2's cpu.max
 * files and from the v1 CFS files, and both kinds end in limitOf. A file that cannot be read or
 * parsed sets no limit instead of failing the call.
 */
#include "quotes/usablecpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace imq::quotes {

namespace {

// Accepts the text only if all of it is a number once trailing blanks and newlines are cut, so
// "100000 x" gives no period.
std::optional<long long> number(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::optional<unsigned> limitOf(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // Rounds up: 150000 over 100000 is 249999 / 100000 = 2. The clamp keeps the result within what
  // unsigned holds.
  const long long cpus = (quota + period - 1) / period;
  return static_cast<unsigned>(std::clamp<long long>(cpus, 1, 1 << 20));
}

std::optional<std::string> readText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// This process's cgroup v2 path ("/user.slice/..."), from the "0::" line of /proc/self/cgroup.
std::optional<std::string> cgroupV2Path() {
  std::ifstream in("/proc/self/cgroup");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  return std::nullopt;
}

// The tightest quota of the process's cgroup and of those above it.
std::optional<unsigned> cgroupLimit() {
  std::optional<unsigned> tightest;
  auto take = [&](std::optional<unsigned> limit) {
    if (limit && (!tightest || *limit < *tightest)) tightest = limit;
  };
  if (std::optional<std::string> path = cgroupV2Path()) {
    std::string dir = *path;
    // Walks up to the root, since a parent's quota binds its children too: "/a/b" is tried, then
    // "/a", then the empty string, which is /sys/fs/cgroup itself.
    for (;;) {
      if (std::optional<std::string> text = readText("/sys/fs/cgroup" + dir + "/cpu.max"))
        take(detail::CpuMaxLimit(*text));
      if (dir.empty() || dir == "/") break;
      dir.erase(dir.rfind('/'));
    }
  }
  const std::optional<std::string> quota = readText("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
  const std::optional<std::string> period = readText("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  if (quota && period) take(detail::CfsQuotaLimit(*quota, *period));
  return tightest;
}

unsigned affinityCpus() {
  // Large enough for any machine: the set grows until the call takes it.
  for (int count = 1024; count <= (1 << 20); count *= 4) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    if (::sched_getaffinity(0, size, set) == 0) {
      const int n = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      if (n > 0) return static_cast<unsigned>(n);
      break;
    }
    CPU_FREE(set);
    // EINVAL means the set is smaller than the kernel's mask, so a set four times larger is tried;
    // other errors end the search.
    if (errno != EINVAL) break;
  }
  // hardware_concurrency() may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

namespace detail {

std::optional<unsigned> CpuMaxLimit(std::string_view cpuMax) {
  const std::size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quota = cpuMax.substr(0, space);
  // "max" is how cgroup v2 writes the absence of a quota.
  if (quota == "max") return std::nullopt;
  const std::optional<long long> q = number(quota), p = number(cpuMax.substr(space + 1));
  if (!q || !p) return std::nullopt;
  return limitOf(*q, *p);
}

std::optional<unsigned> CfsQuotaLimit(std::string_view quotaUs, std::string_view periodUs) {
  const std::optional<long long> q = number(quotaUs), p = number(periodUs);
  if (!q || !p) return std::nullopt;
  return limitOf(*q, *p);
}

}  // namespace detail

unsigned UsableCpus() {
  unsigned cpus = affinityCpus();
  if (const std::optional<unsigned> quota = cgroupLimit()) cpus = std::min(cpus, *quota);
  return std::max(1u, cpus);
}

}  // namespace imq::quotes
