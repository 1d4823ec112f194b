#pragma once
// What several benchmarks need: the yearly quotes file they measure, made by the generator when
// missing, and the machine's load to print beside their figures.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace imq::bench {

// A yearly file at path (248 trading days of 7500 quote lines, about 460 MB) from the first
// trading day start with the generator's seed; kept when one is there already.
inline void generateYearFile(const std::string& path, const std::string& start = "2021-01-04",
                             int seed = 1) {
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 400'000'000) return;
  std::cout << "generating " << path << " (248 days x 7500 lines from " << start << ")..."
            << std::endl;
  const std::string cmd = std::string("python3 ") + IMQ_GENERATOR +
                          " --days 248 --per-day 7500 --start " + start + " --seed " +
                          std::to_string(seed) + " -o '" + path + ".part' && mv '" + path +
                          ".part' '" + path + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("the generator failed");
}

// The machine's load average over the last minute, as uptime shows it.
inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

}  // namespace imq::bench
