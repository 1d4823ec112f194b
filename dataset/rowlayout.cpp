#include "dataset/rowlayout.h"

namespace imq::dataset::detail {

RowLayout RowLayout::make(const std::vector<std::unique_ptr<TField>>& fields) {
  RowLayout layout;
  int numeric = 0;
  for (const auto& f : fields)
    if (f->DataType() != TFieldType::ftString) ++numeric;
  const uint32_t headerBits = 3 + numeric;
  uint32_t offset = (headerBits + 7) / 8;
  int bit = 3;
  for (const auto& f : fields) {
    FieldSlot s{};
    s.type = f->DataType();
    s.offset = offset;
    switch (s.type) {
      case TFieldType::ftString:
        s.size = f->Size();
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

}  // namespace imq::dataset::detail
