/*
 * Builds the list of packet fields for quotes once, on the first call, from the quotes' own field
 * table, and hands out the same list afterwards.
 */
#include "quotes/quotefields.h"
#include "apps/server/store/quotestore.h"

namespace imq::store {

StoreError::~StoreError() = default;

const std::vector<dataset::PacketField>& quoteFields() {
  static const std::vector<dataset::PacketField> fields = [] {
    std::vector<dataset::PacketField> list;
    // Text becomes String; whatever else the table holds becomes Float.
    for (const auto& field : quotes::kQuoteFields)
      list.push_back({std::string(field.name),
                      field.type == quotes::QuoteFieldType::Text ? dataset::PacketFieldType::String
                                                                 : dataset::PacketFieldType::Float,
                      field.size});
    return list;
  }();
  return fields;
}

}  // namespace imq::store
