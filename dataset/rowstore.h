#pragma once
// Row images in fixed-size chunks: appending never moves a row, and growing never copies the
// rows already stored (no peak of old plus new storage). Rows are numbered in the order they
// were appended; a deleted row keeps its number and its image (it is only flagged).

#include <cstdint>
#include <memory>
#include <vector>

namespace imq::dataset::detail {

class RowStore {
 public:
  static constexpr uint32_t kNoRow = UINT32_MAX;
  // Bytes readable after every row image, so that keys can be read a word at a time.
  static constexpr size_t kSlack = 16;

  explicit RowStore(uint32_t rowSize = 0) : rowSize_(rowSize) {}
  RowStore(RowStore&&) noexcept = default;
  RowStore& operator=(RowStore&&) noexcept = default;

  uint32_t rowSize() const { return rowSize_; }
  uint32_t size() const { return count_; }  // deleted rows included

  char* at(uint32_t i) { return chunks_[i >> kShift].get() + size_t(i & kMask) * rowSize_; }
  const char* at(uint32_t i) const {
    return chunks_[i >> kShift].get() + size_t(i & kMask) * rowSize_;
  }

  uint32_t append(const char* image);
  // Bytes held by the chunks, for figures.
  size_t bytesReserved() const { return chunks_.size() * size_t(kChunkRows) * rowSize_; }

 private:
  static constexpr unsigned kShift = 14;
  static constexpr uint32_t kChunkRows = 1u << kShift;
  static constexpr uint32_t kMask = kChunkRows - 1;

  std::vector<std::unique_ptr<char[]>> chunks_;
  uint32_t rowSize_;
  uint32_t count_ = 0;
};

}  // namespace imq::dataset::detail
