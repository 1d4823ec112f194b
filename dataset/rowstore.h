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
  // Every image converted to images of newRowSize bytes by convert(old, fresh) (fresh is zero
  // filled), chunk by chunk: each old chunk goes as soon as it is converted, so the storage
  // never holds much more than one copy of the rows.
  template <class Convert>
  void relayout(uint32_t newRowSize, Convert&& convert) {
    std::vector<std::unique_ptr<char[]>> fresh;
    fresh.reserve(chunks_.size());
    for (size_t c = 0; c < chunks_.size(); ++c) {
      const uint32_t first = static_cast<uint32_t>(c << kShift);
      const uint32_t n = count_ - first < kChunkRows ? count_ - first : kChunkRows;
      std::unique_ptr<char[]> chunk(new char[size_t(kChunkRows) * newRowSize + kSlack]());
      for (uint32_t i = 0; i < n; ++i)
        convert(chunks_[c].get() + size_t(i) * rowSize_, chunk.get() + size_t(i) * newRowSize);
      chunks_[c].reset();
      fresh.push_back(std::move(chunk));
    }
    chunks_ = std::move(fresh);
    rowSize_ = newRowSize;
  }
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
