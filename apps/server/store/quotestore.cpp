#include "apps/server/store/quotestore.h"

#include <span>
#include <type_traits>
#include <variant>

#include "dataset/quotefields.h"

namespace imq::store {

StoreError::~StoreError() = default;

const std::vector<dataset::PacketField>& quoteFields() {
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
  applyChanges(copy, import);
}

}  // namespace imq::store
