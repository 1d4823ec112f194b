/*
 * Keeps the packet fields of a quote row as one constant list, built on the first call and handed
 * out by reference; texts carry a size, floats 0.
 */
#include "apps/server/store/quotestore.h"

namespace imq::store {

StoreError::~StoreError() = default;

const std::vector<dataset::PacketField>& quoteFields() {
  using T = dataset::PacketFieldType;
  static const std::vector<dataset::PacketField> fields = {
      {"CDNEGOPAPEL", T::String, 12}, {"NMEMIPAPEL", T::String, 12}, {"ANETLBOV", T::String, 4},
      {"MEETLBOV", T::String, 4},     {"DIETLBOV", T::String, 4},    {"BIETLBOV", T::String, 6},
      {"SEETLBOV", T::String, 6},     {"TRETLBOV", T::String, 6},    {"VRMEDPAPEL", T::Float, 0},
      {"VRULTPAPEL", T::Float, 0}};
  return fields;
}

}  // namespace imq::store
