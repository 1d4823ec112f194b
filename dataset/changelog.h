#pragma once
// The change log: what changed since the record set was opened or last merged, in order.
//
// It holds row numbers, not rows. Each row has at most one entry, and the row's log state
// (in its header byte) says what the entry stands for now: a modified row that is then deleted
// keeps its modify entry, which then reads as a deletion; an inserted row that is deleted
// leaves its entry behind as nothing. Rows inserted one after another share one entry (a run),
// so a record set that only grows has a log of a few entries whatever its size.
//
// The old image of a modified row (the row as it was at the last merge) is kept here; a
// deleted row's image stays in the row store, flagged as deleted.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imq::dataset::detail {

class ChangeLog {
 public:
  enum class Kind : uint8_t { InsertRun, Modify, Delete };
  struct Entry {
    uint32_t row;
    uint32_t aux;  // InsertRun: number of rows; Modify: number of the old image
    Kind kind;
  };

  // Pending changes: rows whose log state is not none.
  int count() const { return count_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const char* oldImage(uint32_t n) const { return pool_.data() + size_t(n) * rowSize_; }

  void reset(uint32_t rowSize);
  void logInsert(uint32_t row);
  void logModify(uint32_t row, const char* oldImage);
  void logDelete(uint32_t row);  // a row unchanged since the last merge
  void adjustCount(int delta) { count_ += delta; }
  void clear();  // the caller resets the rows' log states first
  // The old images converted to images of newRowSize bytes by convert(old, fresh).
  template <class Convert>
  void relayout(uint32_t newRowSize, Convert&& convert) {
    std::vector<char> pool(size_t(images_) * newRowSize, 0);
    for (uint32_t n = 0; n < images_; ++n)
      convert(pool_.data() + size_t(n) * rowSize_, pool.data() + size_t(n) * newRowSize);
    pool_ = std::move(pool);
    rowSize_ = newRowSize;
  }

 private:
  std::vector<Entry> entries_;
  std::vector<char> pool_;
  uint32_t rowSize_ = 0;
  uint32_t images_ = 0;
  int count_ = 0;
};

}  // namespace imq::dataset::detail
