// The whole import of a yearly quotes file, through the screen (offscreen) and through
// imq-import into imq-server, against what the same machine reaches for the same work in the
// same run, and every goal of the import's speed and memory with its figure:
//
//   case      what it runs (each run a child process, so that its CPU and memory are its own)
//   sqlite    the floor (bench/importbench_floor.h), the screen's import, imq-import (~40 s)
//   postgres  the floor (one COPY per batch) and the screen's import, on IMQ_PG_URL (~60 s)
//   zip       imq-import of the exchange's ZIP of the file against the .txt, twice each (~60 s)
//   pandas    bench/pandas_import.py (read_fwf, groupby, to_sql) against imq-import (~60 s)
//   tenfiles  ten yearly files in one imq-import run against one of them (~2 min); keeps the
//             store of ten years in the data folder
//   growth    the yearly file into that store of ten years against an empty store (~1 min;
//             makes the store first when missing)
//   modify    the store's modify packets against its insert packets on IMQ_PG_URL (~30 s)
//
// The ratios compare runs of one invocation; the machine's load is printed before and after
// each case. pandas needs `apt-get install python3-pandas`; the PostgreSQL cases IMQ_PG_URL.
//
//   import_bench [--case NAME]... [--reads N] [--data DIR] [--keep] [FILE]
//     FILE: the yearly file, /tmp/imq-year.txt by default (generated when missing);
//     --case NAME: run only the cases named (any number of times; default: all);
//     --reads N: how many times the floor reads the file (the check pass and the run: 2);
//     --data DIR: where the ZIP and the ten yearly files are made and kept
//       (/tmp/imq-bench-data by default; about 5 GB with the store of ten years);
//     --keep: leaves the stores of the runs in the work folder (named on the output).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "apps/server/store/quotestore.h"
#include "bench/benchsupport.h"
#include "bench/importbench_floor.h"
#include "bench/importbench_runs.h"
#include "bench/syntheticrows.h"

namespace fs = std::filesystem;
using namespace imq::bench;

namespace {

// ---- Goals -----------------------------------------------------------------------------------

struct Goal {
  std::string what;
  double figure;
  bool atMost;  // the figure must be at most target, else at least
  double target;
};
std::vector<Goal> goals;

void goal(const std::string& what, double figure, bool atMost, double target) {
  goals.push_back({what, figure, atMost, target});
  std::printf("  %s = %.2f (goal %s %.2f)\n", what.c_str(), figure, atMost ? "<=" : ">=", target);
}

// The largest peaks any run had, for the memory goals.
double clientPeak = 0, serverPeak = 0;

void printRun(const char* what, const Figures& f) {
  if (!f.ok) {
    std::printf("%s: failed: %s\n", what, f.error);
    return;
  }
  std::printf("%s: %.2f s, rows %lld\n", what, f.wall, f.rows);
  if (f.serverCpu >= 0)
    std::printf("  CPU: client %.2f s, server %.2f s (together %.2f s)\n", f.cpu, f.serverCpu,
                f.cpu + f.serverCpu);
  else
    std::printf("  CPU %.2f s\n", f.cpu);
  std::printf("  peak: client %.0f MB", f.peak);
  if (f.peakBefore >= 0) std::printf(" (%.0f MB before the import)", f.peakBefore);
  if (f.serverPeak >= 0) std::printf(", server %.0f MB", f.serverPeak);
  std::printf("\n");
}

// A run of the import itself: its peaks count for the memory goals.
void printImport(const char* what, const Figures& f) {
  printRun(what, f);
  if (!f.ok) return;
  clientPeak = std::max(clientPeak, f.peak);
  serverPeak = std::max(serverPeak, f.serverPeak);
}

// ---- The data --------------------------------------------------------------------------------

// The exchange's ZIP of file: one member, deflated.
std::string zipOf(const std::string& file, const fs::path& data) {
  const std::string zip = (data / (fs::path(file).stem().string() + ".ZIP")).string();
  if (fs::exists(zip)) return zip;
  std::cout << "zipping " << file << " into " << zip << "..." << std::endl;
  const std::string member = fs::path(zip).stem().string() + ".TXT";
  const std::string cmd =
      "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[2] + "
      "\".part\", \"w\", zipfile.ZIP_DEFLATED); z.write(sys.argv[1], "
      "sys.argv[3]); z.close()' '" +
      file + "' '" + zip + "' '" + member + "' && mv '" + zip + ".part' '" + zip + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("zipping failed");
  return zip;
}

// Ten yearly files before the yearly file's year (2021): 2011 to 2020.
std::vector<std::string> tenYears(const fs::path& data) {
  std::vector<std::string> files;
  for (int year = 2011; year <= 2020; ++year) {
    const std::string path = (data / ("COTAHIST_A" + std::to_string(year) + ".TXT")).string();
    generateYearFile(path, std::to_string(year) + "-01-03", year);
    files.push_back(path);
  }
  return files;
}

StoreOf sqliteStore(const std::string& db) {
  return {{"--db", db}, db, "quotes"};
}

void freshSqlite(const std::string& db) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db + suffix);
}

// ---- The cases -------------------------------------------------------------------------------

struct Context {
  std::string file;
  fs::path data, work;
  int reads = 2;
  Figures screen, cli;  // the sqlite case's, for the ratios of later cases
};

void sqliteCase(Context& c) {
  const std::string floorDb = (c.work / "floor.sqlite").string(),
                    screenDb = (c.work / "screen.sqlite").string(),
                    cliDb = (c.work / "cli.sqlite").string();
  const Figures floor = inChild([&] { return sqliteFloor(c.file, floorDb, c.reads); });
  c.screen = inChild([&] { return screenImport(c.file, sqliteStore(screenDb)); });
  c.cli = inChild([&] { return cliImport({c.file}, sqliteStore(cliDb)); });
  printRun("floor (reads, aggregation, inserts per batch)", floor);
  printImport("import through the screen into imq-server", c.screen);
  printImport("imq-import into imq-server", c.cli);
  if (floor.ok && c.screen.ok) {
    goal("the screen's import / floor", c.screen.wall / floor.wall, true, 1.0);
    std::printf("  CPU (client + server) / floor CPU = %.2f\n",
                (c.screen.cpu + c.screen.serverCpu) / floor.cpu);
    if (c.screen.rows != floor.rows)
      std::printf("  rows differ: import %lld, floor %lld\n", c.screen.rows, floor.rows);
  }
  if (c.cli.ok && c.screen.ok)
    goal("imq-import / the screen's import", c.cli.wall / c.screen.wall, true, 1.0);
}

void postgresCase(Context& c, const std::string& url) {
  const std::string suffix = std::to_string(getpid());
  const std::string floorTable = "imq_bench_floor_" + suffix,
                    importTable = "imq_bench_import_" + suffix;
  const Figures floor = inChild([&] { return pgFloor(c.file, url, floorTable, c.reads); });
  const Figures screen = inChild([&] {
    return screenImport(c.file, {{"--db", url, "--table", importTable}, url, importTable});
  });
  std::printf("on %s\n", imq::store::storeDisplayName(url).c_str());
  printRun("floor (reads, aggregation, one COPY per batch)", floor);
  printImport("import through the screen into imq-server", screen);
  if (floor.ok && screen.ok)
    goal("the screen's import on PostgreSQL / its floor", screen.wall / floor.wall, true, 1.2);
  dropPgTable(url, floorTable);
  dropPgTable(url, importTable);
}

// In this process, on the store's own session: 200,000 rows in 1000-row packets inserted, then
// modified, best of three rounds.
void modifyCase(const std::string& url) {
  using imq::dataset::ChangePacket;
  using imq::dataset::PacketChange;
  constexpr int kRows = 200'000, kPacket = 1000, kRounds = 3;
  std::vector<ChangePacket> inserts, modifies;
  for (int i = 0; i < kRows; ++i) {
    if (i % kPacket == 0) {
      inserts.push_back({imq::store::quoteFields(), {}});
      modifies.push_back({imq::store::quoteFields(), {}});
    }
    inserts.back().changes.push_back({PacketChange::Op::Insert, {}, syntheticRow(i)});
    modifies.back().changes.push_back(
        {PacketChange::Op::Modify, syntheticRow(i), syntheticRow(i, 1.0)});
  }
  const std::string table = "imq_bench_modify_" + std::to_string(getpid());
  double insert = 1e300, modify = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    dropPgTable(url, table);
    auto store = imq::store::openQuoteStore(url, table);
    auto start = Clock::now();
    for (const auto& p : inserts) store->applyChanges(p);
    insert = std::min(insert, seconds(start));
    start = Clock::now();
    for (const auto& p : modifies) store->applyChanges(p);
    modify = std::min(modify, seconds(start));
  }
  dropPgTable(url, table);
  std::printf("insert packets: %.0f rows/s; modify packets: %.0f rows/s (best of %d rounds)\n",
              kRows / insert, kRows / modify, kRounds);
  goal("PostgreSQL modify rate / insert rate", insert / modify, false, 0.5);
}

void zipCase(Context& c) {
  const std::string zip = zipOf(c.file, c.data);
  const std::string db = (c.work / "zip.sqlite").string();
  Figures txt, zipped;
  for (int r = 0; r < 2; ++r) {
    freshSqlite(db);
    const Figures t = inChild([&] { return cliImport({c.file}, sqliteStore(db)); });
    freshSqlite(db);
    const Figures z = inChild([&] { return cliImport({zip}, sqliteStore(db)); });
    if (t.ok && (!txt.ok || t.wall < txt.wall)) txt = t;
    if (z.ok && (!zipped.ok || z.wall < zipped.wall)) zipped = z;
    if (!t.ok) txt = t;
    if (!z.ok) zipped = z;
  }
  printImport("imq-import of the .txt (best of 2)", txt);
  printImport("imq-import of the exchange's ZIP (best of 2)", zipped);
  if (txt.ok && zipped.ok) goal("the ZIP / the .txt", zipped.wall / txt.wall, true, 1.1);
}

void pandasCase(Context& c) {
  const std::string python = pandasPython();
  if (python.empty()) {
    std::printf("skipped: python3 cannot import pandas (apt-get install python3-pandas)\n");
    return;
  }
  if (!c.cli.ok) {
    const std::string db = (c.work / "cli.sqlite").string();
    freshSqlite(db);
    c.cli = inChild([&] { return cliImport({c.file}, sqliteStore(db)); });
    printImport("imq-import into imq-server", c.cli);
  }
  const Figures pandas =
      inChild([&] { return pandasRun(python, c.file, (c.work / "pandas.sqlite").string()); });
  printRun("read_fwf + groupby + to_sql into SQLite", pandas);
  if (!pandas.ok) return;
  if (c.screen.ok) goal("pandas / the screen's import", pandas.wall / c.screen.wall, false, 3.5);
  if (c.cli.ok) goal("pandas / imq-import", pandas.wall / c.cli.wall, false, 3.5);
}

fs::path tenYearStore(const Context& c) {
  return c.data / "ten-years.sqlite";
}

void tenFilesCase(Context& c) {
  const std::vector<std::string> years = tenYears(c.data);
  const std::string one = (c.work / "one.sqlite").string();
  const Figures first = inChild([&] { return cliImport({years.front()}, sqliteStore(one)); });
  const std::string ten = tenYearStore(c).string();
  freshSqlite(ten);
  const Figures all = inChild([&] { return cliImport(years, sqliteStore(ten)); });
  printImport("imq-import of one yearly file", first);
  printImport("imq-import of ten yearly files in one run", all);
  if (first.ok && all.ok) goal("ten yearly files / one", all.wall / first.wall, true, 10.5);
  if (all.ok)
    std::printf("  the store of ten years: %lld rows, %.2f GB (kept in %s)\n", all.rows,
                static_cast<double>(fs::file_size(ten)) / 1e9, ten.c_str());
}

void growthCase(Context& c) {
  const fs::path ten = tenYearStore(c);
  if (!fs::exists(ten)) {
    std::printf("the store of ten years is missing: making it (the tenfiles case)\n");
    tenFilesCase(c);
  }
  const std::string grown = (c.work / "grown.sqlite").string(),
                    empty = (c.work / "empty.sqlite").string();
  freshSqlite(grown);
  fs::copy_file(ten, grown);
  const Figures intoEmpty = inChild([&] { return cliImport({c.file}, sqliteStore(empty)); });
  const Figures intoTen = inChild([&] { return cliImport({c.file}, sqliteStore(grown)); });
  printImport("imq-import of the yearly file into an empty store", intoEmpty);
  printImport("imq-import of the yearly file into the store of ten years", intoTen);
  if (intoEmpty.ok && intoTen.ok)
    goal("into ten years / into an empty store", intoTen.wall / intoEmpty.wall, true, 1.1);
  fs::remove(grown);
}

}  // namespace

int main(int argc, char** argv) {
  // modify runs last: it builds its packets in this process, and a child forked after it would
  // start from that memory, which its peak (ru_maxrss counts the memory it had before exec) shows.
  const std::vector<std::string> allCases = {"sqlite",   "postgres", "zip",   "pandas",
                                             "tenfiles", "growth",   "modify"};
  std::set<std::string> cases;
  bool keep = false;
  Context c;
  c.data = "/tmp/imq-bench-data";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--case" && i + 1 < argc) {
      cases.insert(argv[++i]);
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--reads" && i + 1 < argc) {
      c.reads = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--data" && i + 1 < argc) {
      c.data = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::cout << "usage: import_bench [--case NAME]... [--reads N] [--data DIR] [--keep] "
                   "[FILE]\n  cases: sqlite postgres zip pandas tenfiles growth modify\n";
      return 0;
    } else {
      c.file = a;
    }
  }
  for (const std::string& name : cases)
    if (std::find(allCases.begin(), allCases.end(), name) == allCases.end()) {
      std::cerr << "import_bench: no case " << name << "\n";
      return 2;
    }
  if (cases.empty()) cases.insert(allCases.begin(), allCases.end());
  try {
    fs::create_directories(c.data);
    if (c.file.empty()) {
      c.file = "/tmp/imq-year.txt";
      generateYearFile(c.file);
    }
    c.work = fs::temp_directory_path() / ("imq-import-bench-" + std::to_string(getpid()));
    fs::create_directories(c.work);
    std::cout << "file: " << c.file << " (" << fs::file_size(c.file) / 1'000'000 << " MB, "
              << countQuoteLines(c.file) << " quote lines); the floor reads it " << c.reads
              << " times" << std::endl;
    const char* url = std::getenv("IMQ_PG_URL");
    const bool postgres = url && *url;
    for (const std::string& name : allCases) {
      if (!cases.count(name)) continue;
      std::printf("\n== %s (load %s)\n", name.c_str(), loadAverage().c_str());
      std::fflush(stdout);
      const auto start = Clock::now();
      if (name == "sqlite") sqliteCase(c);
      if (name == "postgres" || name == "modify") {
        if (!postgres) {
          std::printf("skipped: IMQ_PG_URL is not set\n");
          continue;
        }
        if (name == "postgres") postgresCase(c, url);
        if (name == "modify") modifyCase(url);
      }
      if (name == "zip") zipCase(c);
      if (name == "pandas") pandasCase(c);
      if (name == "tenfiles") tenFilesCase(c);
      if (name == "growth") growthCase(c);
      std::printf("(the case took %.0f s; load %s)\n", seconds(start), loadAverage().c_str());
    }
    std::printf("\n== goals\n");
    if (clientPeak > 0) {
      goals.push_back({"client peak, MB", clientPeak, true, 250});
      goals.push_back({"server peak, MB", serverPeak, true, 50});
    }
    for (const Goal& g : goals) {
      const bool met = g.atMost ? g.figure <= g.target : g.figure >= g.target;
      std::printf("  %-50s %8.2f  (goal %s %g) %s\n", g.what.c_str(), g.figure,
                  g.atMost ? "<=" : ">=", g.target, met ? "met" : "NOT MET");
    }
    if (keep)
      std::printf("\nthe stores are in %s\n", c.work.c_str());
    else
      fs::remove_all(c.work);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "import_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
