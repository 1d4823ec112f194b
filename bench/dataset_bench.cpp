// Figures of the record set under the import's load: a yearly file's ~1.7 million distinct
// quote keys in cdsImportacao (10 fields) and cdsMedia (7 fields), one Locate and one
// Edit/Insert + Post in each per line, the change log sent and merged every 1000 lines.
// Each phase runs in a child process of its own so that its peak memory (VmHWM) is its own.
//
//   dataset_bench [distinct keys, default 1700000] [lines, default 1860000] [phase 1-3]

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/clientdataset.h"
#include "dataset/tests/quotesets.h"

using namespace imq::dataset;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The key is matched as a prefix, colon included, as in "VmRSS:". strtol then skips the blanks
// after it and stops at the unit, so the result is in kB; -1 means that no line began with the
// key.
long vmKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0)
      return std::strtol(line.c_str() + std::string(key).size(), nullptr, 10);
  return -1;
}

// Quote keys in file order: day by day, every ticker of the day; a repeated key now and then
// (a second line for the same ticker and day, in lower case once in a while).
struct Lines {
  // Each name is stored once and the per-line vectors hold indexes, so millions of lines stay
  // small. An entry of day indexes both days and months, which must therefore grow together;
  // ticker, day and lower have one entry per line and must stay of equal length.
  std::vector<std::string> tickers;
  std::vector<std::string> days, months;
  std::vector<uint32_t> ticker, day;  // per line
  std::vector<bool> lower;
};

Lines makeLines(size_t keys, size_t lines) {
  Lines l;
  const size_t perDay = 6800;
  // Rounded up, so that a last, partly filled day still gets its name: 1,700,000 keys give 250
  // days, 1,700,001 give 251.
  const size_t nDays = (keys + perDay - 1) / perDay;
  for (size_t t = 0; t < perDay; ++t) {
    char buf[16];
    // The letters are the digits of t in base 26, lowest first, so 6800 tickers never collide; t =
    // 27 gives "BBAA3". The number at the end runs from 3 to 11, which makes a ticker five or six
    // characters long.
    std::snprintf(buf, sizeof buf, "%c%c%c%c%zu", 'A' + int(t % 26), 'A' + int(t / 26 % 26),
                  'A' + int(t / 676 % 26), 'A' + int(t / 17576 % 26), 3 + t % 9);
    l.tickers.push_back(buf);
  }
  for (size_t d = 0; d < nDays; ++d) {
    char dd[4], mm[4];
    // Months have 28 days here, so d = 30 becomes day "03" of month "02". The pairs start again
    // after 336 days, and since the year is fixed, keys are distinct only up to 336 x 6800 =
    // 2,284,800.
    std::snprintf(dd, sizeof dd, "%02zu", 1 + d % 28);
    std::snprintf(mm, sizeof mm, "%02zu", 1 + d / 28 % 12);
    l.days.push_back(dd);
    l.months.push_back(mm);
  }
  const size_t extra = lines > keys ? lines - keys : 0;
  // The distance between repeated keys. With the defaults, 160,000 extra lines over 1,700,000 keys
  // give 1,700,000 / 160,000 = 10 in whole numbers; 0 means no repeats.
  const size_t every = extra ? keys / extra : 0;
  size_t k = 0;
  for (size_t d = 0; d < nDays && k < keys; ++d) {
    for (size_t t = 0; t < perDay && k < keys; ++t, ++k) {
      l.ticker.push_back(uint32_t(t));
      l.day.push_back(uint32_t(d));
      l.lower.push_back(false);
      // Testing every first keeps the remainder from dividing by zero. With every = 10, keys 9,
      // 19, 29 and so on get a second line directly after their first, with the same ticker and
      // day.
      if (every && k % every == every - 1 && l.ticker.size() < lines) {
        l.ticker.push_back(uint32_t(t));
        l.day.push_back(uint32_t(d));
        // Only a repeated line can be in lower case, so the first line of a key has the ticker as
        // generated. With every = 10, k = 9 and 39 are lowered, 19 and 29 are not.
        l.lower.push_back(k % 3 == 0);
      }
    }
  }
  return l;
}

// The record sets' fields as the screen declares them (shared with the record set's tests).
using imq::dataset::testing::declareImportacao;
using imq::dataset::testing::declareMedia;
// Each Locate below passes its values as ticker, day, month, year; that order has to agree with
// the columns named here.
const char* kKey = imq::dataset::testing::kQuoteKey;

// One 10-field set: Locate + Insert/Edit + Post per line, no change posting.
void phaseSingle(size_t keys, size_t lines) {
  // main passes the same count for keys and lines, so there are no repeated lines and, while the
  // keys are distinct, each line takes the Insert branch. The change log is not merged in this
  // phase, so its memory is part of the growth measured.
  const Lines l = makeLines(keys, lines);
  TClientDataSet ds("cdsImportacao");
  declareImportacao(ds);
  ds.CreateDataSet();
  // The fields are looked up by name once, before the clock starts, so the time per line holds no
  // name lookups.
  TField& code = ds.FieldByName("CDNEGOPAPEL");
  TField& name = ds.FieldByName("NMEMIPAPEL");
  TField& year = ds.FieldByName("ANETLBOV");
  TField& month = ds.FieldByName("MEETLBOV");
  TField& day = ds.FieldByName("DIETLBOV");
  TField& bim = ds.FieldByName("BIETLBOV");
  TField& sem = ds.FieldByName("SEETLBOV");
  TField& tri = ds.FieldByName("TRETLBOV");
  TField& med = ds.FieldByName("VRMEDPAPEL");
  TField& ult = ds.FieldByName("VRULTPAPEL");
  // Taken after makeLines and the opening of the set, so that the growth per row leaves out the
  // generated lines.
  const long before = vmKb("VmRSS:");
  const auto t0 = Clock::now();
  for (size_t i = 0; i < l.ticker.size(); ++i) {
    const std::string& t = l.tickers[l.ticker[i]];
    const std::string& d = l.days[l.day[i]];
    const std::string& m = l.months[l.day[i]];
    if (ds.Locate(kKey, {t, d, m, "2004"}, {true})) {
      ds.Edit();
      med.SetAsFloat(med.AsFloat() + 1);
      ult.SetAsFloat(double(i));
    } else {
      ds.Insert();
      code.SetAsString(t);
      name.SetAsString("EMPRESA S.A.");
      year.SetAsString("2004");
      month.SetAsString(m);
      day.SetAsString(d);
      // The literal is split because a hex escape takes in as many hex digits as follow: the B of
      // "Bim" would otherwise become part of it.
      bim.SetAsString(
          "1\xB0"
          "Bim");
      sem.SetAsString(
          "1\xB0"
          "Sem");
      tri.SetAsString(
          "1\xB0"
          "Tri");
      med.SetAsFloat(double(i));
      ult.SetAsFloat(double(i));
    }
    ds.Post();
  }
  const double s = seconds(t0);
  const long after = vmKb("VmRSS:");
  std::printf(
      "single 10-field set: %zu lines, %d rows, %d changes: %.3f s, %.0f ns/line, "
      "%.2f M lines/s\n",
      l.ticker.size(), ds.RecordCount(), ds.ChangeCount(), s, s * 1e9 / l.ticker.size(),
      l.ticker.size() / s / 1e6);
  std::printf("  memory per row %.1f bytes (RSS growth %ld kB), VmHWM %ld kB\n",
              (after - before) * 1024.0 / ds.RecordCount(), after - before, vmKb("VmHWM:"));
}

// Both sets, as the import drives them.
void phaseImport(size_t keys, size_t lines) {
  const Lines l = makeLines(keys, lines);
  TClientDataSet imp("cdsImportacao"), media("cdsMedia");
  declareImportacao(imp);
  declareMedia(media);
  bool boSet = false;
  size_t packets = 0, packetBytes = 0;
  double postingSeconds = 0;
  // Runs after each Post of imp but does its work only while boSet is true, so changes pile up in
  // the log until a batch is due. Delta has to be read before MergeChangeLog, which empties the
  // log. The time spent here is summed apart, so that it can be taken off the total.
  imp.AfterPost = [&](TClientDataSet& ds) {
    if (!boSet || ds.ChangeCount() == 0) return;
    const auto t = Clock::now();
    packetBytes += ds.Delta().packetJson().size();
    ++packets;
    ds.MergeChangeLog();
    postingSeconds += seconds(t);
  };
  TField& iCode = imp.FieldByName("CDNEGOPAPEL");
  TField& iName = imp.FieldByName("NMEMIPAPEL");
  TField& iYear = imp.FieldByName("ANETLBOV");
  TField& iMonth = imp.FieldByName("MEETLBOV");
  TField& iDay = imp.FieldByName("DIETLBOV");
  TField& iBim = imp.FieldByName("BIETLBOV");
  TField& iSem = imp.FieldByName("SEETLBOV");
  TField& iTri = imp.FieldByName("TRETLBOV");
  TField& iMed = imp.FieldByName("VRMEDPAPEL");
  TField& iUlt = imp.FieldByName("VRULTPAPEL");
  TField& mCode = media.FieldByName("CDNEGOPAPEL");
  TField& mReg = media.FieldByName("NRREG");
  TField& mTot = media.FieldByName("VRTOTAL");
  TField& mYear = media.FieldByName("ANETLBOV");
  TField& mMonth = media.FieldByName("MEETLBOV");
  TField& mDay = media.FieldByName("DIETLBOV");
  TField& mMed = media.FieldByName("VRMEDIA");
  const long before = vmKb("VmRSS:");
  const auto t0 = Clock::now();
  size_t inserted = 0, grouped = 0;
  std::string lowerTicker;
  const std::string emptyPacket =
      R"({"fields":[)"
      R"({"name":"CDNEGOPAPEL","type":"string","size":12},{"name":"NMEMIPAPEL","type":"string","size":12},)"
      R"({"name":"ANETLBOV","type":"string","size":4},{"name":"MEETLBOV","type":"string","size":4},)"
      R"({"name":"DIETLBOV","type":"string","size":4},{"name":"BIETLBOV","type":"string","size":6},)"
      R"({"name":"SEETLBOV","type":"string","size":6},{"name":"TRETLBOV","type":"string","size":6},)"
      R"({"name":"VRMEDPAPEL","type":"float"},{"name":"VRULTPAPEL","type":"float"}],"rows":[]})";
  for (size_t i = 0; i < l.ticker.size(); ++i) {
    if (imp.State() == TDataSetState::dsEdit || imp.State() == TDataSetState::dsInsert) imp.Post();
    boSet = false;
    // imp is first opened here, on the first line, from a packet without rows; later lines find
    // both sets active and skip these two steps.
    if (!imp.Active()) imp.SetData(imq::OleVariant::packet(emptyPacket));
    if (!media.Active()) media.CreateDataSet();
    std::string_view t = l.tickers[l.ticker[i]];
    if (l.lower[i]) {
      // lowerTicker lives outside the loop, so its buffer is reused and the view t stays valid for
      // the whole line. The cast to unsigned char is needed because tolower is undefined for
      // negative values.
      lowerTicker.assign(t);
      for (char& c : lowerTicker) c = char(std::tolower(static_cast<unsigned char>(c)));
      t = lowerTicker;
    }
    const std::string& d = l.days[l.day[i]];
    const std::string& m = l.months[l.day[i]];
    const double price = 100 + double(i % 50);
    // The running count and total make the average. With the default counts, line index 9 inserts
    // a key at price 109 and index 10 repeats it at 110: the count becomes 2, the total 219 and
    // the average 109.5.
    if (media.Locate(kKey, {t, d, m, "2004"}, {true})) {
      media.Edit();
      mReg.SetAsInteger(mReg.AsInteger() + 1);
      mTot.SetAsFloat(mTot.AsFloat() + price);
      ++grouped;
    } else {
      media.Insert();
      mCode.SetAsString(t);
      mYear.SetAsString("2004");
      mMonth.SetAsString(m);
      mDay.SetAsString(d);
      mReg.SetAsInteger(1);
      mTot.SetAsFloat(price);
    }
    // Both branches have set the count to at least 1, so the division is sound. It has to come
    // before imp is edited, since that row copies the average from here.
    mMed.SetAsFloat(mTot.AsFloat() / mReg.AsInteger());
    if (imp.Locate(kKey, {t, d, m, "2004"}, {true})) {
      imp.Edit();
      iMed.SetAsFloat(mMed.AsFloat());
      iUlt.SetAsFloat(price + 1);
    } else {
      imp.Insert();
      iCode.SetAsString(t);
      iName.SetAsString("EMPRESA S.A.");
      iYear.SetAsString("2004");
      iMonth.SetAsString(m);
      iDay.SetAsString(d);
      iBim.SetAsString(
          "1\xB0"
          "Bim");
      iSem.SetAsString(
          "1\xB0"
          "Sem");
      iTri.SetAsString(
          "1\xB0"
          "Tri");
      iMed.SetAsFloat(price);
      iUlt.SetAsFloat(price + 1);
      ++inserted;
    }
    // Only sets the flag; the packet goes out with the next Post of imp.
    if ((i + 1) % 1000 == 0) boSet = true;
  }
  // The last line's row is still unposted after the loop. Raising the flag first makes this Post
  // send the remaining changes too, even when fewer than 1000 lines are left.
  boSet = true;
  if (imp.State() == TDataSetState::dsEdit || imp.State() == TDataSetState::dsInsert) imp.Post();
  const double s = seconds(t0);
  const long after = vmKb("VmRSS:");
  std::printf(
      "import, both sets: %zu lines (%zu inserted, %zu grouped): %.3f s; the record sets %.3f s "
      "(%.0f ns/line), the %zu change packets (%.1f MB, Delta and MergeChangeLog) %.3f s\n",
      l.ticker.size(), inserted, grouped, s, s - postingSeconds,
      (s - postingSeconds) * 1e9 / l.ticker.size(), packets, packetBytes / 1e6, postingSeconds);
  std::printf(
      "  rows %d + %d, RSS growth %ld kB (%.1f bytes per key for both sets), VmHWM %ld kB\n",
      imp.RecordCount(), media.RecordCount(), after - before,
      (after - before) * 1024.0 / imp.RecordCount(), vmKb("VmHWM:"));
  const auto tc = Clock::now();
  imp.Close();
  media.Close();
  std::printf("  close both: %.3f s\n", seconds(tc));
}

// Delta + MergeChangeLog of 1000-row batches, on a set that already holds many rows, half
// inserts and half modifies; then a data packet of the whole set, read back.
void phasePackets(size_t keys) {
  const Lines l = makeLines(keys, keys);
  TClientDataSet ds("cdsImportacao");
  declareImportacao(ds);
  ds.CreateDataSet();
  TField& code = ds.FieldByName("CDNEGOPAPEL");
  TField& day = ds.FieldByName("DIETLBOV");
  TField& month = ds.FieldByName("MEETLBOV");
  TField& year = ds.FieldByName("ANETLBOV");
  TField& name = ds.FieldByName("NMEMIPAPEL");
  TField& bim = ds.FieldByName("BIETLBOV");
  TField& med = ds.FieldByName("VRMEDPAPEL");
  TField& ult = ds.FieldByName("VRULTPAPEL");
  double deltaS = 0, mergeS = 0;
  size_t batches = 0, bytes = 0, changes = 0;
  for (size_t i = 0; i < l.ticker.size(); ++i) {
    // An even line inserts its own key and the odd line after it edits that same row. The keys of
    // odd lines are never stored, so 1,700,000 lines leave 850,000 rows.
    const bool modify = i % 2 == 1 && ds.RecordCount() > 0;
    if (modify) {
      ds.Locate(kKey,
                {l.tickers[l.ticker[i - 1]], l.days[l.day[i - 1]], l.months[l.day[i - 1]], "2004"},
                {true});
      ds.Edit();
    } else {
      ds.Insert();
      code.SetAsString(l.tickers[l.ticker[i]]);
      day.SetAsString(l.days[l.day[i]]);
      month.SetAsString(l.months[l.day[i]]);
      year.SetAsString("2004");
      name.SetAsString("EMPRESA S.A.");
      bim.SetAsString(
          "1\xB0"
          "Bim");
    }
    // Steps of an eighth, from 100.25 to 225.125, are exact in binary, so the prices have short
    // decimal forms.
    med.SetAsFloat(100.25 + double(i % 1000) / 8);
    ult.SetAsFloat(double(i));
    ds.Post();
    if ((i + 1) % 1000 == 0) {
      changes += ds.ChangeCount();
      auto t = Clock::now();
      const imq::OleVariant delta = ds.Delta();
      deltaS += seconds(t);
      // Measured between the two clocks, so the cost of packetJson counts in neither the Delta nor
      // the merge figure.
      bytes += delta.packetJson().size();
      t = Clock::now();
      ds.MergeChangeLog();
      mergeS += seconds(t);
      ++batches;
    }
  }
  std::printf(
      "Delta of %zu 1000-line batches (%zu changes, %.1f MB): %.3f s (%.1f us a batch, "
      "%.0f MB/s); MergeChangeLog %.3f s\n",
      batches, changes, bytes / 1e6, deltaS, deltaS * 1e6 / batches, bytes / 1e6 / deltaS, mergeS);
  auto t = Clock::now();
  const imq::OleVariant data = ds.Data();
  const double dataS = seconds(t);
  // The copy only has its fields declared; SetData opens it. Both sets and the packet are alive
  // when the peak is read.
  TClientDataSet back("copy");
  declareImportacao(back);
  t = Clock::now();
  back.SetData(data);
  const double setS = seconds(t);
  std::printf("Data of %d rows (%.1f MB): %.3f s; SetData of it: %.3f s (%d rows); VmHWM %ld kB\n",
              ds.RecordCount(), data.packetJson().size() / 1e6, dataS, setS, back.RecordCount(),
              vmKb("VmHWM:"));
}

template <class F>
void inChild(F f) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    f();
    // _exit leaves without flushing stdio or running exit handlers, so the phase's figures must be
    // flushed by hand.
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  // Waiting here keeps the phases one after another, so they do not compete for memory or
  // processor time.
  waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t keys = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1700000;
  const size_t lines = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1860000;
  const int only = argc > 3 ? std::atoi(argv[3]) : 0;  // run one phase in this process
  if (only == 1) phaseSingle(keys, keys);
  if (only == 2) phaseImport(keys, lines);
  if (only == 3) phasePackets(keys);
  // Any non-zero third argument ends here, and one outside 1 to 3 runs nothing; text that is not a
  // number reads as 0 and runs all three phases.
  if (only != 0) return 0;
  inChild([&] { phaseSingle(keys, keys); });
  inChild([&] { phaseImport(keys, lines); });
  inChild([&] { phasePackets(keys); });
  return 0;
}
