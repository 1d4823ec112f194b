/*
 * The parts of the store that need no database: the rule for clearing later quotes, the field list
 * of a quote row, and the fallback that applies a flat packet. The fallback copies the packet's
 * cells into a ChangePacket that owns its texts, then hands it to the engine's own applyChanges().
 */
#include "apps/server/store/quotestore.h"

#include <span>
#include <tuple>
#include <type_traits>
#include <variant>

#include "base/refusals.h"
#include "dataset/quotefields.h"

namespace imq::store {

StoreError::~StoreError() = default;

namespace {

// Compares year, then month, then day as texts, which follows the calendar only while the pieces
// are zero-padded: "10" sorts before "9".
bool after(const QuoteDate& a, const QuoteDate& b) {
  return std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day);
}

std::string isoDate(const QuoteDate& d) {
  return d.year + "-" + d.month + "-" + d.day;
}

}  // namespace

StoreError closedAlready(ImportId import) {
  return StoreError("the import's history row " + std::to_string(import) +
                        " had ended already (cut off once its session was lost), so its "
                        "completion was not recorded",
                    refusal::kLeaseNotHeld);
}

std::optional<StoreError> LaterQuotesCheck::refusalFor(const QuoteDate& latest) const {
  // Strictly after: with fileLast 2004-01-30, a latest quote of that same day passes. One of
  // 2004-02-03 is refused, unless replaceUpTo is 2004-02-03 or later.
  if (!after(latest, fileLast)) return std::nullopt;
  if (replaceUpTo && !after(latest, *replaceUpTo)) return std::nullopt;
  return StoreError(
      "the store holds quotes up to " + isoDate(latest) + ", after the file's last date " +
          isoDate(fileLast) + ", which the clearing would delete; nothing was deleted" +
          (replaceUpTo ? " (they were to be replaced only up to " + isoDate(*replaceUpTo) + ")"
                       : std::string()),
      refusal::kLaterQuotes,
      {latest.year, latest.month, latest.day, fileLast.year, fileLast.month, fileLast.day});
}

const std::vector<dataset::PacketField>& quoteFields() {
  // Derived from kQuoteFields, in its order, so a change to that table reaches the packets too.
  static const std::vector<dataset::PacketField> fields = [] {
    std::vector<dataset::PacketField> list;
    for (const auto& field : dataset::kQuoteFields)
      list.push_back({std::string(field.name), dataset::packetFieldType(field.type), field.size});
    return list;
  }();
  return fields;
}

void IQuoteStore::applyChanges(const dataset::FlatChangePacket& packet, ImportId import) {
  dataset::ChangePacket copy{packet.fields(), {}};
  copy.changes.reserve(packet.size());
  auto rowOf = [](std::span<const dataset::PacketCell> cells) {
    dataset::PacketRow row;
    row.reserve(cells.size());
    for (const auto& cell : cells)
      std::visit(
          [&](const auto& v) {
            // A string_view cell only points at text held elsewhere, while a PacketRow owns its
            // strings, so texts are copied; numbers and nulls go over as they are.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string_view>)
              row.emplace_back(std::string(v));
            else
              row.emplace_back(v);
          },
          cell);
    return row;
  };
  for (std::size_t i = 0; i < packet.size(); ++i)
    copy.changes.push_back({packet.op(i), rowOf(packet.oldValues(i)), rowOf(packet.newValues(i))});
  // The argument is a ChangePacket, so this calls the pure virtual overload an engine implements
  // and does not recurse.
  applyChanges(copy, import);
}

}  // namespace imq::store
