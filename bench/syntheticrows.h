#pragma once
// The rows the store benchmarks write: row i is day i / 2000 (in key order) and ticker i % 2000,
// as the import's packets carry them; bump changes the prices (a modification of row i).

#include <string>

#include "dataset/packetcodec.h"

namespace imq::bench {

inline std::string twoDigits(int n) {
  return std::string(n < 10 ? "0" : "") + std::to_string(n);
}

inline imq::dataset::PacketRow syntheticRow(int i, double bump = 0) {
  const int day = i / 2000;
  return {"TK" + std::to_string(10000 + i % 2000),
          std::string("EMPRESA SA"),
          std::string("2004"),
          twoDigits(day / 28 + 1),
          twoDigits(day % 28 + 1),
          std::string("1\xC2\xB0"
                      "Bim"),
          std::string("1\xC2\xB0"
                      "Sem"),
          std::string("1\xC2\xB0"
                      "Tri"),
          10.0 + (i % 997) * 0.01 + bump,
          10.5 + (i % 991) * 0.01 + bump};
}

}  // namespace imq::bench
