#include "apps/import/progressline.h"

#include <unistd.h>

#include <cmath>

#include "apps/import/tooltext.h"

namespace imq::import {

std::string formatDuration(double seconds) {
  const long long total = seconds > 0 ? std::llround(seconds) : 0;
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  char buf[48];
  if (h > 0)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", m, s);
  return buf;
}

std::string formatProgress(long long done, long long total, double seconds) {
  char percent[32];
  const double share = total > 0 ? 100.0 * static_cast<double>(done) / total : 100.0;
  std::snprintf(percent, sizeof percent, "%.1f", share);
  const std::string p = localDecimal(percent);
  std::string line = utr(QT_TRANSLATE_NOOP("imq-import", "%1/%2 linhas (%3%)"),
                         {std::to_string(done), std::to_string(total), p});
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    line += "  " + utr(QT_TRANSLATE_NOOP("imq-import", "%1 linhas/s"),
                       {std::to_string(std::llround(rate))});
    if (total > done)
      line += "  " + utr(QT_TRANSLATE_NOOP("imq-import", "faltam %1"),
                         {formatDuration(static_cast<double>(total - done) / rate)});
  }
  return line;
}

ProgressLine::ProgressLine(std::FILE* out, std::chrono::milliseconds interval)
    : out_(out), interval_(interval) {}

std::FILE* ProgressLine::terminal() {
  if (::isatty(STDERR_FILENO)) return stderr;
  if (::isatty(STDOUT_FILENO)) return stdout;
  return nullptr;
}

void ProgressLine::start(long long total) {
  total_ = total;
  started_ = Clock::now();
  drawn_ = started_ - interval_;
}

void ProgressLine::update(long long done) {
  if (!out_) return;
  const auto now = Clock::now();
  if (now - drawn_ < interval_) return;
  drawn_ = now;
  draw(done);
}

void ProgressLine::draw(long long done) {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  std::string line = formatProgress(done, total_, seconds);
  const std::size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');  // wipes what a longer line left
  width_ = width;
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
  shown_ = true;
}

void ProgressLine::finish() {
  if (!out_ || !shown_) return;
  std::fprintf(out_, "\r%s\r", std::string(width_, ' ').c_str());
  std::fflush(out_);
  shown_ = false;
  width_ = 0;
}

}  // namespace imq::import
