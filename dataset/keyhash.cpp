/*
 * Builds the 256-entry upper-case table on the first call, then hands every caller that same
 * read-only table.
 */
#include "dataset/keyhash.h"

#include "base/codepage.h"

namespace imq::dataset::detail {

const std::array<uint8_t, 256>& upperTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(cp1252Upper(static_cast<char>(c)));
    return t;
  }();
  return table;
}

}  // namespace imq::dataset::detail
