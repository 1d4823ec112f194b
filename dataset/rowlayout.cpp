/*
 * Lays out row images slot by slot and carries an image from one layout to another. Both functions
 * rely on slots following the order of the field list, so slot i means the same field in every
 * layout made from one list.
 */
#include "dataset/rowlayout.h"

#include <cstring>

#include "dataset/clientdataset.h"

namespace imq::dataset::detail {

RowLayout RowLayout::make(const std::vector<std::unique_ptr<TField>>& fields,
                          const std::vector<int>* textWidths) {
  RowLayout layout;
  int numeric = 0;
  for (const auto& f : fields)
    if (f->DataType() != TFieldType::ftString) ++numeric;
  const uint32_t headerBits = 3 + numeric;
  // Rounds up to whole bytes: 5 numeric fields make 8 bits and 1 byte, a sixth makes 9 bits and 2
  // bytes.
  uint32_t offset = (headerBits + 7) / 8;
  int bit = 3;
  for (const auto& f : fields) {
    FieldSlot s{};
    s.type = f->DataType();
    s.offset = offset;
    switch (s.type) {
      case TFieldType::ftString:
        s.size = textWidths ? (*textWidths)[f->Index()] : f->Size();
        s.presentBit = -1;
        offset += 1 + s.size;
        break;
      case TFieldType::ftInteger:
        s.size = 4;
        s.presentBit = bit++;
        offset += 4;
        break;
      case TFieldType::ftFloat:
        s.size = 8;
        s.presentBit = bit++;
        offset += 8;
        break;
    }
    layout.slots.push_back(s);
  }
  layout.rowSize = offset;
  return layout;
}

void convertImage(const RowLayout& from, const RowLayout& to, const char* src, char* dst) {
  std::memset(dst, 0, to.rowSize);
  // The header (flags and presence bits) is the same in both: it ends where the first slot starts.
  if (!from.slots.empty()) std::memcpy(dst, src, from.slots.front().offset);
  for (size_t i = 0; i < from.slots.size(); ++i) {
    // Offsets are taken per layout, since a text slot of another width shifts every slot after it.
    const FieldSlot& a = from.slots[i];
    const FieldSlot& b = to.slots[i];
    if (a.type == TFieldType::ftString)
      setText(dst, b, textOf(src, a));
    else
      std::memcpy(dst + b.offset, src + a.offset, a.size);
  }
}

}  // namespace imq::dataset::detail
