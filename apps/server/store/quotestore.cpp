#include "apps/server/store/quotestore.h"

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

}  // namespace imq::store
