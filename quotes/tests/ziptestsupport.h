#pragma once
// ZIP archives for tests, written by python3's zipfile, and the damage a test does to them.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "quotes/tests/quotestestsupport.h"

namespace imq::testing {

struct ZipMember {
  std::string name;   // a name ending in "/" is a folder entry
  std::string bytes;  // the member's content
};

enum class ZipMethod { Deflated, Stored };

inline std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Writes the archive `name` in dir holding the members in order; returns its path.
inline std::string WriteZip(const TempDir& dir, const std::string& name,
                            const std::vector<ZipMember>& members,
                            ZipMethod method = ZipMethod::Deflated) {
  static const char* const kScript =
      "import sys, zipfile\n"
      "m = zipfile.ZIP_DEFLATED if sys.argv[2] == 'deflated' else zipfile.ZIP_STORED\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', m) as z:\n"
      "    a = sys.argv[3:]\n"
      "    for i in range(0, len(a), 2):\n"
      "        z.writestr(a[i], open(a[i + 1], 'rb').read())\n";
  const std::string script = dir.write(".mkzip.py", kScript);
  const std::string out = (dir.path() / name).string();
  std::string command = "python3 " + ShellQuoted(script) + " " + ShellQuoted(out) + " " +
                        (method == ZipMethod::Deflated ? "deflated" : "stored");
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string source = dir.write(".member" + std::to_string(i), members[i].bytes);
    command += " " + ShellQuoted(members[i].name) + " " + ShellQuoted(source);
  }
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot write " + out);
  return out;
}

// An archive whose one member is `mebibytes` MiB of the digit 0 without a line end: a few MB
// that inflate to as much as the test asks.
inline std::string WriteEndlessLineZip(const TempDir& dir, const std::string& name, int mebibytes) {
  static const char* const kScript =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
      "    with z.open('ENDLESS.TXT', 'w', force_zip64=True) as f:\n"
      "        b = b'0' * (1 << 20)\n"
      "        for i in range(int(sys.argv[2])):\n"
      "            f.write(b)\n";
  const std::string script = dir.write(".mkendless.py", kScript);
  const std::string out = (dir.path() / name).string();
  const std::string command =
      "python3 " + ShellQuoted(script) + " " + ShellQuoted(out) + " " + std::to_string(mebibytes);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot write " + out);
  return out;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline unsigned Le16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// Changes one byte of the first member's stored data, so its CRC no longer matches.
inline void FlipAByteOfTheFirstMember(const std::string& zipPath, std::size_t at = 5) {
  std::string b = ReadBytes(zipPath);
  const std::size_t data = 30 + Le16(b, 26) + Le16(b, 28);  // after the local file header
  b.at(data + at) ^= 0x55;
  WriteBytes(zipPath, b);
}

// Marks every member as encrypted (general purpose flag bit 0), as a password-protected
// archive has them, in the local headers and the central directory.
inline void MarkEveryMemberEncrypted(const std::string& zipPath) {
  std::string b = ReadBytes(zipPath);
  for (std::size_t at = 0; (at = b.find("PK\x03\x04", at)) != std::string::npos; at += 4)
    b[at + 6] |= 1;
  for (std::size_t at = 0; (at = b.find("PK\x01\x02", at)) != std::string::npos; at += 4)
    b[at + 8] |= 1;
  WriteBytes(zipPath, b);
}

// Changes what the archive records of its members, in the local headers and the central
// directory alike: the CRC-32 (xor'ed with crcXor) and the size (plus sizeDelta).
inline void ChangeRecordedMember(const std::string& zipPath, std::uint32_t crcXor, int sizeDelta) {
  std::string b = ReadBytes(zipPath);
  auto patch = [&b](std::size_t at, std::uint32_t xorWith, int add) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    v = (v ^ xorWith) + static_cast<std::uint32_t>(add);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  for (std::size_t at = 0; (at = b.find("PK\x03\x04", at)) != std::string::npos; at += 4) {
    patch(at + 14, crcXor, 0);
    patch(at + 22, 0, sizeDelta);
  }
  for (std::size_t at = 0; (at = b.find("PK\x01\x02", at)) != std::string::npos; at += 4) {
    patch(at + 16, crcXor, 0);
    patch(at + 24, 0, sizeDelta);
  }
  WriteBytes(zipPath, b);
}

// An archive of one deflated member written to a stream that cannot seek, as a pipe is: its
// CRC and sizes follow the data (a data descriptor), the local header holds none.
inline std::string WriteStreamedZip(const TempDir& dir, const std::string& name,
                                    const std::string& bytes) {
  static const char* const kScript =
      "import sys, zipfile\n"
      "class Pipe:\n"
      "    def __init__(self, f): self.f, self.n = f, 0\n"
      "    def write(self, b): self.n += len(b); return self.f.write(b)\n"
      "    def tell(self): return self.n\n"
      "    def flush(self): self.f.flush()\n"
      "with open(sys.argv[1], 'wb') as out:\n"
      "    with zipfile.ZipFile(Pipe(out), 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "        with z.open('STREAMED.TXT', 'w') as f:\n"
      "            f.write(open(sys.argv[2], 'rb').read())\n";
  const std::string script = dir.write(".mkstreamed.py", kScript);
  const std::string source = dir.write(".streamed", bytes);
  const std::string out = (dir.path() / name).string();
  const std::string command =
      "python3 " + ShellQuoted(script) + " " + ShellQuoted(out) + " " + ShellQuoted(source);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot write " + out);
  return out;
}

inline void Truncate(const std::string& path, std::size_t size) {
  WriteBytes(path, ReadBytes(path).substr(0, size));
}

}  // namespace imq::testing
