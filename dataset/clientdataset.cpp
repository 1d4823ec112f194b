/*
 * Holds rows as equal-sized byte images with one cursor over them. Edit and Insert fill a separate
 * pending image, and Post writes it to the row store, the key indexes and the change log together.
 * Delete only flags the stored row, so row numbers held by the cursor and the log stay valid.
 * MergeChangeLog accepts what the log lists and CancelUpdates undoes it. Whatever changes a row
 * must keep its indexes, its log state and the live count in step.
 */
#include "dataset/clientdataset.h"

#include <algorithm>
#include <cstring>

#include "base/codepage.h"
#include "dataset/clientdataset_p.h"

namespace imq::dataset {

using detail::ChangeLog;

namespace {

[[noreturn]] void fail(const std::string& setName, const std::string& what) {
  throw EDatabaseError(setName.empty() ? what : setName + ": " + what);
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (cp1252Upper(a[i]) != cp1252Upper(b[i])) return false;
  return true;
}

}  // namespace

// ---- Impl ----------------------------------------------------------------------------------

void TClientDataSet::Impl::reset(detail::RowLayout newLayout) {
  ++generation;
  layout = std::move(newLayout);
  rows = detail::RowStore(layout.rowSize);
  log.reset(layout.rowSize);
  live = 0;
  cursor = kNoRow;
  eof = false;
  // Keys are read from these a word at a time, like from the row store.
  pending.assign(layout.rowSize + detail::RowStore::kSlack, 0);
  editRow = kNoRow;
  cursorBeforeInsert = kNoRow;
  indexes.clear();
  expectedRows = 0;
  fieldLists.clear();
  newHash.clear();
  keyMoved.clear();
}

void TClientDataSet::Impl::relayout(detail::RowLayout newLayout) {
  const detail::RowLayout& from = layout;
  auto convert = [&](const char* src, char* dst) {
    detail::convertImage(from, newLayout, src, dst);
  };
  // convert reads the old offsets through a reference to layout, so rows, old images and pending
  // are all converted before layout is replaced.
  rows.relayout(newLayout.rowSize, convert);
  log.relayout(newLayout.rowSize, convert);
  std::vector<char> image(newLayout.rowSize + detail::RowStore::kSlack, 0);
  convert(pending.data(), image.data());
  pending = std::move(image);
  layout = std::move(newLayout);
  // Key words are read at the layout's offsets: each index is made again, one at a time, the
  // old one dropped first (the new one is filled from the rows).
  for (auto& idx : indexes) {
    const detail::KeyIndex* old = idx.get();
    std::vector<int> fields = idx->fields();
    idx.reset();
    idx = std::make_unique<detail::KeyIndex>(std::move(fields), layout);
    idx->build(rows, expectedRows);
    // Field lists that pointed at the dropped index are moved to its replacement; left alone they
    // would dangle.
    for (FieldList& fl : fieldLists)
      if (fl.index == old) fl.index = idx.get();
  }
  ++generation;
}

void TClientDataSet::Impl::indexAdd(uint32_t r, const char* image) {
  const char* row = image ? image : rows.at(r);
  for (auto& idx : indexes) idx->add(rows, r, idx->imageHash(row));
}

// Finds the entry by the hash of the row as stored, so it must run before the row's key values are
// overwritten.
void TClientDataSet::Impl::indexRemove(uint32_t r) {
  const char* row = rows.at(r);
  for (auto& idx : indexes) idx->remove(r, idx->rowHash(row));
}

uint32_t TClientDataSet::Impl::nextLive(uint32_t from) const {
  for (uint32_t r = from; r < rows.size(); ++r)
    if (!detail::isDeleted(rows.at(r))) return r;
  return kNoRow;
}

// Unlike nextLive, which may return from itself, this starts one row below: from 3 it tries 2, 1,
// 0, and from 0 it gives kNoRow at once.
uint32_t TClientDataSet::Impl::previousLive(uint32_t from) const {
  for (uint32_t r = from; r-- > 0;)
    if (!detail::isDeleted(rows.at(r))) return r;
  return kNoRow;
}

// ---- Declarations ------------------------------------------------------------------------

TClientDataSet::TClientDataSet(std::string name)
    : name_(std::move(name)), d_(std::make_unique<Impl>()) {}

TClientDataSet::~TClientDataSet() = default;

TField& TClientDataSet::AddField(std::string name, TFieldType type, int size) {
  if (Active()) fail(name_, "fields can only be declared while the record set is closed");
  if (name.empty()) fail(name_, "a field needs a name");
  if (FindField(name)) fail(name_, "field " + name + " is declared twice");
  if (type == TFieldType::ftString) {
    if (size < 1 || size > 255)
      fail(name_, "field " + name + ": a text field's size must be 1 to 255 bytes, not " +
                      std::to_string(size));
  } else {
    size = 0;
  }
  const int index = static_cast<int>(fields_.size());
  fields_.push_back(std::unique_ptr<TField>(new TField(this, std::move(name), type, size, index)));
  return *fields_.back();
}

TField* TClientDataSet::FindField(std::string_view name) const {
  for (const auto& f : fields_)
    if (sameName(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField& TClientDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) fail(name_, "field " + std::string(name) + " not found");
  return *f;
}

// ---- Open and close -------------------------------------------------------------------------

void TClientDataSet::placeFields() {
  // Each field holds a copy of its slot's position, so opening and widening both run this after
  // the layout changes.
  for (const auto& f : fields_) {
    const detail::FieldSlot& s = d_->layout.slots[f->Index()];
    f->offset_ = static_cast<int>(s.offset);
    f->presentBit_ = s.presentBit;
    f->width_ = f->DataType() == TFieldType::ftString ? s.size : 0;
  }
}

void TClientDataSet::widenText(int index, size_t bytes) {
  Impl& d = *d_;
  std::vector<int> widths;
  for (const detail::FieldSlot& s : d.layout.slots) widths.push_back(s.size);
  const int declared = fields_[index]->Size();
  int width = static_cast<int>(std::min<size_t>(bytes, declared));
  // Each widening converts every row: past a few rows, widen by a quarter more than asked, so
  // that texts that keep growing by a byte cost a few conversions, not one each.
  if (d.rows.size() > 65536) width = std::max(width, widths[index] + widths[index] / 4 + 1);
  // With 70000 rows, a width of 40 and 41 bytes asked, the width becomes 40 + 10 + 1 = 51, or the
  // declared size if that is smaller.
  widths[index] = std::min(width, declared);
  d.relayout(detail::RowLayout::make(fields_, &widths));
  placeFields();
}

void TClientDataSet::CreateDataSet() {
  if (Active()) fail(name_, "the record set is already open");
  if (fields_.empty()) fail(name_, "no fields are declared");
  const std::vector<int> empty(fields_.size(), 0);  // text slots grow with the texts written
  d_->reset(detail::RowLayout::make(fields_, &empty));
  placeFields();
  state_ = TDataSetState::dsBrowse;
}

void TClientDataSet::Close() {
  if (!Active()) return;
  // An edit or insert in progress is dropped, not posted. The declared fields stay, so
  // CreateDataSet can open the set again, empty.
  state_ = TDataSetState::dsInactive;
  d_->reset(detail::RowLayout{});
}

// ---- Rows ---------------------------------------------------------------------------------

void TClientDataSet::ExpectRows(int rows) {
  if (!Active()) fail(name_, "the record set is closed");
  // Zero or a negative count means no expectation. The number is kept because relayout passes it
  // on when it rebuilds the indexes.
  d_->expectedRows = rows > 0 ? static_cast<size_t>(rows) : 0;
  for (auto& idx : d_->indexes) idx->reserve(d_->rows, d_->expectedRows);
}

int TClientDataSet::RecordCount() const {
  return Active() ? static_cast<int>(d_->live) : 0;
}

void TClientDataSet::Edit() {
  if (!Active()) fail(name_, "the record set is closed");
  // A second Edit, or one during an insert, changes nothing, so values already written to pending
  // survive.
  if (state_ != TDataSetState::dsBrowse) return;
  if (d_->cursor == Impl::kNoRow) fail(name_, "there is no current row to edit");
  std::memcpy(d_->pending.data(), d_->rows.at(d_->cursor), d_->layout.rowSize);
  d_->editRow = d_->cursor;
  state_ = TDataSetState::dsEdit;
}

void TClientDataSet::Insert() {
  if (!Active()) fail(name_, "the record set is closed");
  if (state_ != TDataSetState::dsBrowse) {
    Post();
    if (!Active()) fail(name_, "the record set was closed while posting");
  }
  std::memset(d_->pending.data(), 0, d_->layout.rowSize);
  // Cancel goes back to this row; after the Post above, it is normally the row just posted.
  d_->cursorBeforeInsert = d_->cursor;
  state_ = TDataSetState::dsInsert;
}

void TClientDataSet::Post() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    fail(name_, "there is no row being edited or inserted to post");
  Impl& d = *d_;
  if (state_ == TDataSetState::dsInsert) {
    d.pending[0] = static_cast<char>((d.pending[0] & ~detail::kFlagMask) | detail::kLogInserted);
    const uint32_t r = d.rows.append(d.pending.data());
    ++d.live;
    d.indexAdd(r, d.pending.data());
    d.log.logInsert(r);
    d.cursor = r;
  } else {
    const uint32_t r = d.editRow;
    char* row = d.rows.at(r);
    // An index entry stays where it is while the key's hash does not change. The store
    // still holds the row as it was indexed: its hash is the one the entry was placed with.
    d.newHash.assign(d.indexes.size(), 0);
    // Removal needs the old key still in the store and adding comes after the overwrite, so these
    // carry the results between the two loops.
    d.keyMoved.assign(d.indexes.size(), 0);
    for (size_t i = 0; i < d.indexes.size(); ++i) {
      d.newHash[i] = d.indexes[i]->rowHash(d.pending.data());
      const uint32_t oldHash = d.indexes[i]->rowHash(row);
      if (d.newHash[i] == oldHash) continue;
      d.indexes[i]->remove(r, oldHash);
      d.keyMoved[i] = 1;
    }
    // Every post of an edit counts as a change, whether or not a value differs.
    if (detail::logState(row) == detail::kLogNone) {
      // Runs before the new values are copied in, and only for the first change since the merge: a
      // price edited from 10 to 11 to 12 keeps 10 as its old image. An inserted row stays an
      // insert.
      d.log.logModify(r, row);
      detail::setLogState(row, detail::kLogModified);
    }
    detail::copyValues(row, d.pending.data(), d.layout.rowSize);
    for (size_t i = 0; i < d.indexes.size(); ++i)
      if (d.keyMoved[i]) d.indexes[i]->add(d.rows, r, d.newHash[i]);
    d.cursor = r;
  }
  d.eof = false;
  state_ = TDataSetState::dsBrowse;
  // Called last, with the state back at dsBrowse, so the handler can edit, insert or close without
  // upsetting an unfinished post.
  if (AfterPost) AfterPost(*this);
}

void TClientDataSet::Cancel() {
  if (state_ == TDataSetState::dsInsert) d_->cursor = d_->cursorBeforeInsert;
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit)
    state_ = TDataSetState::dsBrowse;
}

void TClientDataSet::Delete() {
  if (!Active()) fail(name_, "the record set is closed");
  if (state_ == TDataSetState::dsInsert) {  // the row was never stored: dropping it is all
    Cancel();
    return;
  }
  Cancel();
  if (d_->cursor == Impl::kNoRow) fail(name_, "there is no current row to delete");
  if (BeforeDelete) BeforeDelete(*this);
  // The handler may have moved, closed or edited the record set.
  if (state_ != TDataSetState::dsBrowse || d_->cursor == Impl::kNoRow)
    fail(name_, "there is no current row to delete");
  Impl& d = *d_;
  const uint32_t r = d.cursor;
  char* row = d.rows.at(r);
  d.indexRemove(r);
  // The change count follows the row's state: insert then delete goes from 1 back to 0, modify
  // then delete stays at 1, and deleting an unchanged row adds 1.
  switch (detail::logState(row)) {
    case detail::kLogInserted:  // inserted since the merge: leaves no change behind
      detail::setLogState(row, detail::kLogNone);
      d.log.adjustCount(-1);
      break;
    case detail::kLogModified:  // its modify entry now reads as a deletion
      detail::setLogState(row, detail::kLogDeleted);
      break;
    default:
      d.log.logDelete(r);
      detail::setLogState(row, detail::kLogDeleted);
      break;
  }
  row[0] = static_cast<char>(row[0] | detail::kRowDeleted);
  --d.live;
  const uint32_t next = d.nextLive(r + 1);
  d.eof = next == Impl::kNoRow;
  // With rows 0 to 4 live, deleting 2 leaves the cursor on 3, so a loop that deletes must not also
  // call Next for that row. Deleting 4 puts it on 3 with eof set.
  d.cursor = next != Impl::kNoRow ? next : d.previousLive(r);
}

void TClientDataSet::First() {
  if (!Active()) fail(name_, "the record set is closed");
  if (state_ != TDataSetState::dsBrowse) Post();
  d_->cursor = d_->nextLive(0);
  d_->eof = d_->cursor == Impl::kNoRow;
}

void TClientDataSet::Next() {
  if (!Active()) fail(name_, "the record set is closed");
  if (state_ != TDataSetState::dsBrowse) Post();
  if (d_->cursor == Impl::kNoRow) {
    d_->eof = true;
    return;
  }
  // Past the last live row the cursor stays where it is and just eof is set, so the last row
  // remains current.
  const uint32_t next = d_->nextLive(d_->cursor + 1);
  if (next == Impl::kNoRow)
    d_->eof = true;
  else
    d_->cursor = next;
}

// Right after CreateDataSet eof itself is false; the missing cursor is what ends a loop over an
// empty set.
bool TClientDataSet::Eof() const {
  return !Active() || d_->eof || d_->cursor == Impl::kNoRow;
}

// ---- Change log -------------------------------------------------------------------------------

int TClientDataSet::ChangeCount() const {
  return Active() ? d_->log.count() : 0;
}

void TClientDataSet::MergeChangeLog() {
  if (!Active()) return;
  Impl& d = *d_;
  // Values and deleted flags stay as they are. A run at row 10 with aux 3 covers rows 10, 11 and
  // 12.
  for (const ChangeLog::Entry& e : d.log.entries()) {
    const uint32_t n = e.kind == ChangeLog::Kind::InsertRun ? e.aux : 1;
    for (uint32_t r = e.row; r < e.row + n; ++r)
      detail::setLogState(d.rows.at(r), detail::kLogNone);
  }
  d.log.clear();
}

void TClientDataSet::CancelUpdates() {
  if (!Active()) return;
  Cancel();
  Impl& d = *d_;
  const auto& entries = d.log.entries();
  const uint32_t rowSize = d.layout.rowSize;
  for (size_t k = entries.size(); k-- > 0;) {
    const ChangeLog::Entry& e = entries[k];
    switch (e.kind) {
      case ChangeLog::Kind::InsertRun:
        for (uint32_t r = e.row + e.aux; r-- > e.row;) {
          char* row = d.rows.at(r);
          // A row inserted and then deleted is already out of the indexes and the live count;
          // undoing it again would lower live twice. In a run of rows 5 to 7 with 6 deleted, 7 and
          // 5 are handled.
          if (detail::logState(row) != detail::kLogInserted) continue;
          d.indexRemove(r);
          row[0] = static_cast<char>(row[0] | detail::kRowDeleted);
          --d.live;
        }
        break;
      case ChangeLog::Kind::Modify: {
        char* row = d.rows.at(e.row);
        // Delete already took this row out of the indexes and the live count, so there is no index
        // entry to remove before the old values return.
        if (detail::isDeleted(row)) {
          detail::copyValues(row, d.log.oldImage(e.aux), rowSize);
          row[0] = static_cast<char>(row[0] & ~detail::kRowDeleted);
          ++d.live;
        } else {
          // Still indexed under its changed key, so it leaves the indexes before the old values
          // replace it.
          d.indexRemove(e.row);
          detail::copyValues(row, d.log.oldImage(e.aux), rowSize);
        }
        d.indexAdd(e.row);
        break;
      }
      case ChangeLog::Kind::Delete: {
        char* row = d.rows.at(e.row);
        // The row's values never left the store, so clearing the flag is enough to restore its
        // contents.
        row[0] = static_cast<char>(row[0] & ~detail::kRowDeleted);
        ++d.live;
        d.indexAdd(e.row);
        break;
      }
    }
  }
  MergeChangeLog();
  d.cursor = d.nextLive(0);
  d.eof = d.cursor == Impl::kNoRow;
}

}  // namespace imq::dataset
