/*
 * Builds change packets in the written form that writeChangePacket gives: quoteRow makes the rows,
 * insertOf, modifyOf and deleteOf wrap them as changes, and changePacketOf adds the field list and
 * encodes the whole.
 */
#pragma once
// Quote rows and change packets for tests and benchmarks, in the fields the store keeps.

#include <string>
#include <vector>

#include "apps/server/store/quotestore.h"
#include "dataset/packetcodec.h"

namespace imq::testing {

// A row in store::quoteFields() order. Texts are UTF-8.
inline dataset::PacketRow quoteRow(const std::string& ticker, const std::string& year,
                                   const std::string& month, const std::string& day,
                                   double average = 10.5, const std::string& name = "ACME ON") {
  // The name is the last parameter but the second value of the row. An average of 10.5 gives a
  // last of exactly 10.75, as both are exact in binary.
  return {ticker, name, year, month, day, "1oBim", "1oSem", "1oTri", average, average + 0.25};
}

inline dataset::PacketChange insertOf(dataset::PacketRow row) {
  return {dataset::PacketChange::Op::Insert, {}, std::move(row)};
}
inline dataset::PacketChange modifyOf(dataset::PacketRow before, dataset::PacketRow after) {
  return {dataset::PacketChange::Op::Modify, std::move(before), std::move(after)};
}
inline dataset::PacketChange deleteOf(dataset::PacketRow row) {
  return {dataset::PacketChange::Op::Delete, std::move(row), {}};
}

inline std::string changePacketOf(std::vector<dataset::PacketChange> changes) {
  return dataset::writeChangePacket(
      dataset::ChangePacket{store::quoteFields(), std::move(changes)});
}

inline std::string insertPacketOf(const std::vector<dataset::PacketRow>& rows) {
  std::vector<dataset::PacketChange> changes;
  // The changes keep the order of the rows, and no rows give a packet with an empty change list.
  for (const auto& r : rows) changes.push_back(insertOf(r));
  return changePacketOf(std::move(changes));
}

}  // namespace imq::testing
