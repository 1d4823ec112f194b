#pragma once
// An independent, deliberately plain computation of what an import of a quotes file must leave
// in the store: one row per ticker (case-folded) and day, the mean of the lines' average prices,
// the last line's last price, the first line's short name and ticker spelling, and the labels.

#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

namespace imq::e2e {

struct ReferenceRow {
  std::string ticker, name, year, month, day, bim, sem, tri;
  double total = 0;
  int count = 0;
  double last = 0;
  double mean() const { return total / count; }
};

// Key: year, month, day, upper-cased ticker (the store's key order).
using ReferenceKey = std::tuple<std::string, std::string, std::string, std::string>;

inline std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

inline std::string cut(const std::string& line, size_t pos, size_t len) {
  return pos - 1 < line.size() ? line.substr(pos - 1, len) : std::string();
}

inline double price(const std::string& text) {
  return trimmed(text).empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

// Of the file's first maxLines lines (of any type), or of all of them.
inline std::map<ReferenceKey, ReferenceRow> referenceImport(
    const std::string& path, std::size_t maxLines = std::numeric_limits<std::size_t>::max()) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::map<ReferenceKey, ReferenceRow> rows;
  std::string line;
  for (std::size_t read = 0; read < maxLines && std::getline(in, line); ++read) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 2, "01") != 0 || line.size() < 2) continue;
    std::string year = cut(line, 3, 4), month = cut(line, 7, 2), day = cut(line, 9, 2);
    std::string ticker = trimmed(cut(line, 13, 12));
    std::string upper = ticker;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ReferenceRow& row = rows[{year, month, day, upper}];
    if (row.count == 0) {
      int m = std::stoi(month);
      row.ticker = ticker;
      row.name = cut(line, 28, 12);
      row.year = year;
      row.month = month;
      row.day = day;
      row.bim = std::to_string((m - 1) / 2 + 1) + "\u00B0Bim";
      row.tri = std::to_string((m - 1) / 3 + 1) + "\u00B0Tri";
      row.sem = std::to_string((m - 1) / 6 + 1) + "\u00B0Sem";
    }
    row.total += price(cut(line, 96, 13));
    row.count += 1;
    row.last = price(cut(line, 109, 13));
  }
  return rows;
}

}  // namespace imq::e2e
