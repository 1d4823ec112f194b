/*
 * Appends an entry for each logged change, folds consecutive inserted rows into one run, and keeps
 * the count and old images in step.
 */
#include "dataset/changelog.h"

namespace imq::dataset::detail {

void ChangeLog::reset(uint32_t rowSize) {
  entries_ = {};
  pool_ = {};
  rowSize_ = rowSize;
  images_ = 0;
  count_ = 0;
}

void ChangeLog::logInsert(uint32_t row) {
  ++count_;
  if (!entries_.empty()) {
    Entry& last = entries_.back();
    // A run at row 10 with aux 3 ends before row 13, so row 13 raises aux to 4 and row 15 starts a
    // new run.
    if (last.kind == Kind::InsertRun && last.row + last.aux == row) {
      ++last.aux;
      return;
    }
  }
  entries_.push_back(Entry{row, 1, Kind::InsertRun});
}

void ChangeLog::logModify(uint32_t row, const char* oldImage) {
  ++count_;
  pool_.insert(pool_.end(), oldImage, oldImage + rowSize_);
  entries_.push_back(Entry{row, images_++, Kind::Modify});
}

void ChangeLog::logDelete(uint32_t row) {
  ++count_;
  entries_.push_back(Entry{row, 0, Kind::Delete});
}

void ChangeLog::clear() {
  entries_.clear();
  pool_.clear();
  images_ = 0;
  count_ = 0;
}

}  // namespace imq::dataset::detail
