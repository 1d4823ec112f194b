#pragma once
// The checks of what clients send to the rdmImpBovespa object, made before the store is
// touched: the pieces of a date as the module cuts them from a quote line (digits, a real
// calendar date), and the file name an import names. Each returns the coded refusal
// (base/refusals.h), or none when the value is fine.

#include <string>
#include <string_view>
#include <vector>

#include "base/olevariant.h"
#include "dataset/flatchangepacket.h"
#include "dataset/packetcodec.h"

namespace imq::server {

// A refusal of a call: the server's own text (English, for its log and for older clients) and
// its code and values, from which the client builds its own text.
struct Refusal {
  Refusal() = default;
  Refusal(std::string text, std::string code, std::vector<std::string> values = {})
      : text(std::move(text)), code(std::move(code)), values(std::move(values)) {}
  explicit operator bool() const { return !code.empty(); }

  std::string text;
  std::string code;  // empty: no refusal
  std::vector<std::string> values;
};

// month "01".."12", year "0001".."9999", day "01".. the month's last day; each a text of
// exactly that many digits. Names the piece and quotes the offending text.
Refusal datePiecesProblem(const OleVariant& month, const OleVariant& year, const OleVariant& day);

// The stored date of every row a change packet stores (insertions and modifications) passes
// the same checks; the text names the change (counted from 1) and the field. The packet's
// fields must be the quote fields.
Refusal changeDatesProblem(const dataset::FlatChangePacket& packet);

// An import's file name: its base name, no folders, at most protocol::kMaxFileNameBytes bytes
// of UTF-8, no control characters.
Refusal fileNameProblem(std::string_view name);

}  // namespace imq::server
