#pragma once
// The checks of what clients send to the rdmImpBovespa object, made before the store is
// touched: the pieces of a date as the module cuts them from a quote line (digits, a real
// calendar date), and the file name an import names. Each returns the failure text for the
// user, or an empty text when the value is fine.

#include <string>
#include <string_view>

#include "dataset/packetcodec.h"
#include "base/olevariant.h"

namespace imq::server {

// month "01".."12", year "0001".."9999", day "01".. the month's last day; each a text of
// exactly that many digits. Names the piece and quotes the offending text.
std::string datePiecesProblem(const OleVariant& month, const OleVariant& year,
                              const OleVariant& day);

// The stored date of every row a change packet stores (insertions and modifications) passes
// the same checks; the text names the change (counted from 1) and the field. The packet's
// fields must be the quote fields.
std::string changeDatesProblem(const dataset::ChangePacket& packet);

// An import's file name: its base name, no folders, at most protocol::kMaxFileNameBytes bytes
// of UTF-8, no control characters.
std::string fileNameProblem(std::string_view name);

}  // namespace imq::server
