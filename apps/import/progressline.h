#pragma once
// The progress line of a run on a terminal: lines done of the total, per cent, lines per
// second and the time left, redrawn in place (carriage return) a few times a second. Without
// a terminal nothing is drawn, so logs of cron or systemd get only the summaries.

#include <chrono>
#include <cstdio>
#include <string>

namespace imq::import {

// "1:02:03" from an hour on, else "2:03" (minutes and seconds); rounded to the second.
std::string formatDuration(double seconds);

// One progress line (UTF-8, no line end), e.g.
// "123456/1860002 linhas (6,6%)  412345 linhas/s  faltam 0:04". Before any rate is known
// (seconds 0 or nothing done) the rate and the time left are left out.
std::string formatProgress(long long done, long long total, double seconds);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // out null: draws nothing. interval: the least time between two draws.
  explicit ProgressLine(std::FILE* out,
                        std::chrono::milliseconds interval = std::chrono::milliseconds(250));

  // The terminal among stderr and stdout (stderr first), or null when neither is one.
  static std::FILE* terminal();

  // A run's line loop starts with total lines to go.
  void start(long long total);
  // Lines done so far; draws when the interval has passed since the last draw.
  void update(long long done);
  // Clears the line, so what comes next starts at the left margin.
  void finish();

 private:
  void draw(long long done);

  std::FILE* out_;
  std::chrono::milliseconds interval_;
  long long total_ = 0;
  Clock::time_point started_{}, drawn_{};
  bool shown_ = false;
  std::size_t width_ = 0;  // of the line last drawn
};

}  // namespace imq::import
