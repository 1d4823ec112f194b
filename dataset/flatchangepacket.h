#pragma once
// A change packet read for a receiver that only reads its values (the application server):
// the same checks and failures as parseChangePacket, but the values kept in one flat table and
// the texts left in the reader's own buffer, so a packet costs no allocation per change or
// value. Measured on the packets of a yearly import (1.76M insertions in 1000-row packets):
// parseChangePacket's rows of variants cost the server more than 0.4 us a row of its ~3 us,
// about a sixth of the whole apply.
//
// What a read packet guarantees, so that the receiver need not check it again: every value has
// its field's type or is null (a JSON integer in a float field reads as a double, which is then
// finite); every text is valid UTF-8 that code page 1252 holds, within its field's size in 1252
// bytes; every change carries the rows its op needs, each with one value per field, and no
// other. Texts may hold NUL characters, as JSON allows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dataset/packetcodec.h"

namespace imq::dataset {

// One value: null, UTF-8 text, integer or double. Texts are views into the packet.
using PacketCell = std::variant<std::monostate, std::string_view, int32_t, double>;

class FlatChangePacket {
 public:
  FlatChangePacket();
  ~FlatChangePacket();
  FlatChangePacket(FlatChangePacket&&) noexcept;
  FlatChangePacket& operator=(FlatChangePacket&&) noexcept;

  // Reads a change packet (docs/packets.md) in place of the one held, whose views end here.
  // Throws EDatabaseError as parseChangePacket does, and then holds no changes. Reads the text
  // in place when the string's spare capacity covers the parser's padding. The buffers are
  // kept for the next packet.
  void read(const std::string& json);

  const std::vector<PacketField>& fields() const;
  std::size_t size() const;
  PacketChange::Op op(std::size_t change) const;
  // One value per field: the row as it was (Modify, Delete) or as it is (Insert, Modify);
  // empty where the op carries none.
  std::span<const PacketCell> oldValues(std::size_t change) const;
  std::span<const PacketCell> newValues(std::size_t change) const;

  // The heap bytes the packet holds, its reader's buffers included (allocated, whether or not
  // the last packet used them all): what a receiver counts against its memory.
  std::size_t heldBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace imq::dataset
