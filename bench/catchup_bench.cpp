// A catch-up of twenty generated days: twenty daily archives (a ZIP of one generated day of
// about 2300 quote lines each, as the exchange's daily files hold) served by a local HTTP server
// on loopback (apps/import/tests/archive_server.py), fetched and imported by `imq-import
// --catch-up` into a real imq-server on a SQLite store that holds the day before. Prints the time
// of each day and in all, with the cache empty (every archive fetched) and again with the cache
// full (every archive from the cache), next to `imq-import` of the same twenty archives given on
// the command line. A day's time runs from the end of the day before (for the first day, from
// the program's start: its connection and GetDtMax count there) to the end of its import's
// summary; its "fetch" is the part up to the archive kept (the request, the body, the archive's
// checks), its "import" the rest.
//
//   catchup_bench [--days N] [--per-day LINES]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/import/tests/archiveserver.h"
#include "apps/server/testing/serverprocess.h"
#include "bench/benchsupport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The weekdays from 05/01/2021 on (the store holds 04/01/2021, a Monday).
std::vector<std::tm> Weekdays(int count) {
  std::vector<std::tm> days;
  std::tm t{};
  t.tm_year = 121;
  t.tm_mon = 0;
  t.tm_mday = 4;
  t.tm_hour = 12;
  while (static_cast<int>(days.size()) < count + 1) {
    std::mktime(&t);
    if (t.tm_wday >= 1 && t.tm_wday <= 5) days.push_back(t);
    ++t.tm_mday;
  }
  return days;  // days[0] is the one the store holds
}

std::string Format(const std::tm& t, const char* format) {
  char text[32];
  std::strftime(text, sizeof text, format, &t);
  return text;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One line of the program's output and when it came.
struct Line {
  Clock::time_point at;
  std::string text;
};

// Runs the shell command, keeping each line of its output with the time it came; returns its
// lines and sets seconds to its whole run.
std::vector<Line> Timed(const std::string& command, double& seconds) {
  const auto started = Clock::now();
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("cannot start " + command);
  std::vector<Line> lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, p)) {
    std::string text = buffer;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back({Clock::now(), text});
  }
  const int status = ::pclose(p);
  seconds = Seconds(Clock::now() - started);
  if (status != 0) {
    for (const Line& l : lines) std::cerr << l.text << "\n";
    throw std::runtime_error("failed (" + std::to_string(status) + "): " + command);
  }
  lines.insert(lines.begin(), {started, ""});
  return lines;
}

struct DayFigures {
  std::string day;
  double fetch = 0, import = 0, total = 0;
};

// From the catch-up's output: per day, from the end of the day before (the start of the run for
// the first) to the day's "baixado"/"já baixado" line (fetch) and to the end of its summary.
std::vector<DayFigures> PerDay(const std::vector<Line>& lines) {
  std::vector<DayFigures> days;
  Clock::time_point previous = lines.front().at, had{};
  for (const Line& l : lines) {
    if (l.text.size() > 12 && l.text[2] == '/' && l.text[5] == '/' && l.text[10] == ':') {
      days.push_back({l.text.substr(0, 10)});
      had = l.at;
      days.back().fetch = Seconds(had - previous);
    } else if (l.text.find("dura\xC3\xA7\xC3\xA3o:") != std::string::npos && !days.empty()) {
      days.back().import = Seconds(l.at - had);
      days.back().total = Seconds(l.at - previous);
      previous = l.at;
    }
  }
  return days;
}

void Print(const char* title, const std::vector<DayFigures>& days, double all) {
  double fetch = 0, import = 0;
  for (const DayFigures& d : days) fetch += d.fetch, import += d.import;
  const double n = static_cast<double>(days.size());
  std::printf("%s: %zu days in %.2f s, %.3f s a day (fetch %.3f s, import %.3f s)\n", title,
              days.size(), all, all / n, fetch / n, import / n);
  std::printf("  %-10s  %8s  %8s  %8s\n", "day", "fetch", "import", "total");
  for (const DayFigures& d : days)
    std::printf("  %-10s  %7.3fs  %7.3fs  %7.3fs\n", d.day.c_str(), d.fetch, d.import, d.total);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 20, perDay = 2300;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--days")
      count = std::atoi(argv[i + 1]);
    else if (a == "--per-day")
      perDay = std::atoi(argv[i + 1]);
  }
  if (count < 1 || perDay < 1) {
    std::cerr << "usage: catchup_bench [--days N] [--per-day LINES]\n";
    return 2;
  }
  try {
    std::string pattern = (fs::temp_directory_path() / "imq-catchup-bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    const fs::path work = pattern;
    struct Cleanup {
      fs::path dir;
      ~Cleanup() {
        std::error_code ec;
        fs::remove_all(dir, ec);
      }
    } cleanup{work};
    const fs::path served = work / "served", text = work / "text", home = work / "home";
    for (const fs::path& d : {served, text, home}) fs::create_directories(d);

    // The days: generated text files, and the archives the exchange would serve.
    const std::vector<std::tm> days = Weekdays(count);
    std::vector<std::string> archives;
    std::uintmax_t archiveBytes = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
      const std::string ddmmyyyy = Format(days[i], "%d%m%Y");
      const fs::path txt = text / ("COTAHIST_D" + ddmmyyyy + ".TXT");
      Run(std::string("python3 '") + IMQ_GENERATOR + "' --days 1 --per-day " +
          std::to_string(perDay) + " --seed " + std::to_string(100 + i) + " --start " +
          Format(days[i], "%Y-%m-%d") + " -o '" + txt.string() + "'");
      const fs::path zip = (i == 0 ? text : served) / ("COTAHIST_D" + ddmmyyyy + ".ZIP");
      Run("python3 -c 'import sys, zipfile\n"
          "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
          "    z.write(sys.argv[2], sys.argv[3])' '" +
          zip.string() + "' '" + txt.string() + "' '" + txt.filename().string() + "'");
      if (i > 0) {
        archives.push_back(zip.string());
        archiveBytes += fs::file_size(zip);
      }
    }

    imq::testing::ArchiveServer exchange(IMQ_ARCHIVE_SERVER, served.string());
    imq::testing::ServerProcess server({"--db", (work / "quotes.sqlite").string()});
    const std::string settings = (home / "client.ini").string();
    {
      std::FILE* f = std::fopen(settings.c_str(), "w");
      std::fprintf(f, "[bolsa]\nendereco=%s\n", exchange.url("COTAHIST_DDDMMAAAA.ZIP").c_str());
      std::fclose(f);
    }
    const std::string tool = std::string("env LANG=C.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE= ") +
                             "HOME='" + home.string() + "' XDG_CACHE_HOME='" +
                             (home / "cache").string() + "' " + IMQ_BIN_DIR +
                             "/imq-import --server 127.0.0.1:" + std::to_string(server.port()) +
                             " --settings '" + settings + "' ";
    const std::string dayBefore =
        (text / ("COTAHIST_D" + Format(days[0], "%d%m%Y") + ".ZIP")).string();
    const std::string until = " --until " + Format(days.back(), "%d%m%Y");

    std::printf(
        "catch-up of %d daily archives (%d quote lines a day, %.0f KB a ZIP) from "
        "archive_server.py on loopback into imq-server on SQLite; load %s\n",
        count, perDay, static_cast<double>(archiveBytes) / count / 1024,
        imq::bench::loadAverage().c_str());
    double seconds = 0;
    Timed(tool + "'" + dayBefore + "' 2>&1", seconds);

    const std::vector<Line> cold = Timed(tool + "--catch-up" + until + " 2>&1", seconds);
    Print("empty cache (every archive fetched)", PerDay(cold), seconds);
    if (exchange.requests().size() != static_cast<std::size_t>(count))
      throw std::runtime_error("the server was asked " +
                               std::to_string(exchange.requests().size()) + " times, not " +
                               std::to_string(count));

    Timed(tool + "--replace-later '" + dayBefore + "' 2>&1", seconds);
    const std::vector<Line> warm = Timed(tool + "--catch-up" + until + " 2>&1", seconds);
    Print("full cache (every archive from the cache)", PerDay(warm), seconds);

    Timed(tool + "--replace-later '" + dayBefore + "' 2>&1", seconds);
    std::string files;
    for (const std::string& a : archives) files += " '" + a + "'";
    Timed(tool + files + " 2>&1", seconds);
    std::printf(
        "imq-import of the same %d archives given on the command line: %.2f s, %.3f s a "
        "day\n",
        count, seconds, seconds / count);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "catchup_bench: " << e.what() << "\n";
    return 1;
  }
}
