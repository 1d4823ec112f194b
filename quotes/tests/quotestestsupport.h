#pragma once
// Helpers shared by the quotes and engine tests: a scratch folder, quote lines in the
// exchange's layout, and the screen's message table.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"

namespace imq::testing {

// A folder under /tmp removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "imq-test.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the bytes as they are and returns the file's path.
  std::string write(const std::string& name, std::string_view bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

// How far the process's peak resident memory rose while f ran, in KiB (Linux: the peak is
// reset first through /proc/self/clear_refs).
template <typename F>
long long PeakGrowthKb(F&& f) {
  auto read = [](const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::string(key).size());
    throw std::runtime_error(std::string("no ") + key + " in /proc/self/status");
  };
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    if (!reset) throw std::runtime_error("cannot reset the peak resident memory");
  }
  const long long before = read("VmRSS:");
  f();
  return read("VmHWM:") - before;
}

inline std::string Padded(std::string_view text, std::size_t width, char fill = ' ') {
  std::string s(text.substr(0, width));
  s.resize(width, fill);
  return s;
}

inline std::string Digits13(std::string_view number) {
  std::string s(number.substr(0, 13));
  return std::string(13 - s.size(), '0') + s;
}

// One 245-byte quote line. Prices are given as the text of their 13-character piece; a
// shorter text is led by zeros, so "125" becomes "0000000000125".
struct Quote {
  std::string year = "2004", month = "01", day = "02";
  std::string ticker = "ABCD4";
  std::string shortName = "ABCD SA";
  std::string average = "100";
  std::string last = "101";
  bool rawPrices = false;  // true: the price texts are put in as they are, padded by blanks

  std::string line() const {
    std::string l = "01" + Padded(year, 4) + Padded(month, 2) + Padded(day, 2) + "02" +
                    Padded(ticker, 12) + "010" + Padded(shortName, 12) + Padded("PN      N1", 10) +
                    "   " + "R$  " + Digits13("1") + Digits13("1") + Digits13("1");
    l += rawPrices ? Padded(average, 13) + Padded(last, 13) : Digits13(average) + Digits13(last);
    l += Digits13("1") + Digits13("1");
    l.resize(245, '0');
    return l;
  }
};

inline std::string HeaderLineText(std::string_view marker = "COTAHIST") {
  return Padded("00" + std::string(marker) + ".2004BOVESPA 20040102", 245);
}

// The trailer: "99COTAHIST", the file's name and origin as in the header, and the file's total
// line count (header and trailer included) in characters 32-42.
inline std::string TrailerLineText(std::int64_t totalLines) {
  const std::string count = std::to_string(totalLines);
  return Padded("99COTAHIST.2004BOVESPA 20040102" + std::string(11 - count.size(), '0') + count,
                245);
}

// The lines followed by their trailer.
inline std::vector<std::string> WithTrailer(std::vector<std::string> lines) {
  lines.push_back(TrailerLineText(static_cast<std::int64_t>(lines.size()) + 1));
  return lines;
}

// Lines joined with CRLF after each, as the exchange writes them.
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A quotes file as the exchange writes it: the lines, their trailer, CRLF after each.
inline std::string QuotesFileText(const std::vector<std::string>& lines) {
  return Crlf(WithTrailer(lines));
}

// The screen's message table (texts in code page 1252).
inline TMessages ScreenMessages() {
  TMessages m;
  m.SetMessages(
      {"Arq_Err|Caminho do arquivo inv\xE1lido", "Arq_Inf|Caminho do arquivo deve ser informado.",
       "Imp_Done|Importa\xE7\xE3o concluida.",
       "Arq_Inv|O arquivo n\xE3o \xE9 v\xE1lido ou n\xE3o possui todos os dados necess\xE1rios.",
       "Importando|Importando dados...", "Imp_Canc|Importa\xE7\xE3o finalizada pelo usu\xE1rio.",
       "Parar|Parar importa\xE7\xE3o? "});
  return m;
}

}  // namespace imq::testing
