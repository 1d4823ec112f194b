/*
 * Appends row images to the chunked store, adding a zeroed chunk when the last one is full.
 */
#include "dataset/rowstore.h"

#include <cstring>

#include "base/errors.h"

namespace imq::dataset::detail {

uint32_t RowStore::append(const char* image) {
  // Keeps every row number below kNoRow.
  if (count_ == kNoRow - 1) throw EDatabaseError("record set is full: too many rows");
  if ((count_ & kMask) == 0 && (count_ >> kShift) == chunks_.size())
    chunks_.emplace_back(new char[size_t(kChunkRows) * rowSize_ + kSlack]());
  const uint32_t i = count_++;
  std::memcpy(at(i), image, rowSize_);
  return i;
}

}  // namespace imq::dataset::detail
