#pragma once
// Lossless conversion between code page 1252 bytes and UTF-8. The five bytes that 1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value,
// so every byte string survives a round trip.

#include <string>
#include <string_view>

namespace imq {

std::string cp1252ToUtf8(std::string_view bytes);
void appendCp1252AsUtf8(std::string& out, std::string_view bytes);
// Characters outside 1252 become '?'. Throws EDatabaseError on malformed UTF-8 when strict.
std::string utf8ToCp1252(std::string_view utf8, bool strict = false);
// True when every byte is ASCII, so both encodings are the same text.
bool isAscii(std::string_view bytes);

// Letter case in 1252: ASCII letters and the accented letters of the upper half.
char cp1252Upper(char c);
std::string cp1252UpperCase(std::string_view bytes);

}  // namespace imq
