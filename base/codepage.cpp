/*
 * Converts text between code page 1252 and UTF-8, and upper-cases 1252 bytes. Both directions
 * share one table for the bytes 0x80 to 0x9F: the way out indexes it by byte, the way back
 * searches it for the code point. All other bytes equal their code points, so they need no entry.
 * The functions keep no state, and only the strict way back can refuse its input.
 */
#include "base/codepage.h"

#include <array>
#include <cstdint>

#include "base/errors.h"

namespace imq {

namespace {
// Code points of the bytes 0x80..0x9F; the undefined ones map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are the longest form needed, as no 1252 character lies above 0xFFFF. The euro sign,
// 0x20AC, becomes E2 82 AC.
void appendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Gives -1 for a code point without a 1252 byte. That includes C1 controls such as 0x80, whose
// byte stands for another character; 0x81 is in the table and maps to itself.
int byteForCodePoint(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}
}  // namespace

bool isAscii(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

void appendCp1252AsUtf8(std::string& out, std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else if (c < 0xA0)
      appendCodePoint(out, kHigh[c - 0x80]);
    else
      appendCodePoint(out, c);
  }
}

std::string cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  appendCp1252AsUtf8(out, bytes);
  return out;
}

std::string utf8ToCp1252(std::string_view s, bool strict) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  auto bad = [&](const char* why) {
    if (strict) throw EDatabaseError(std::string("malformed UTF-8 text: ") + why);
    out.push_back('?');
  };
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Zero marks a byte that cannot start a sequence, such as a stray continuation byte.
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      bad("bad lead byte or truncated sequence");
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for two, three or
    // four bytes.
    uint32_t cp = c & (0xFF >> (len + 1));
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      bad("bad continuation byte");
      // Only the lead byte is skipped, so what follows is read afresh: C3 41 gives "?A".
      ++i;
      continue;
    }
    i += len;
    int b = byteForCodePoint(cp);
    if (b < 0) {
      if (strict) throw EDatabaseError("text holds a character outside code page 1252");
      out.push_back('?');
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

char cp1252Upper(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  // 0xF7 is the division sign, not a letter; 32 below it stands the multiplication sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<char>(c - 16);  // š œ ž
  if (c == 0xFF) return static_cast<char>(0x9F);                             // ÿ
  return ch;
}

std::string cp1252UpperCase(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = cp1252Upper(c);
  return out;
}

}  // namespace imq
