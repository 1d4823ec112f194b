/*
 * Gives the typed reads and writes of one field on the row images its record set holds. Reads
 * start at currentRow, where no row yields the empty value, and writes start at pendingRow, which
 * throws unless a row is being edited or inserted. Both then describe the field's place with slot
 * and leave the bytes to the detail helpers. A text longer than its present slot goes through
 * setText, which has the record set widen the slot first, so row pointers and slots taken earlier
 * must not be used after it.
 */
#include "dataset/clientdataset.h"

#include <cmath>
#include <string>

#include "dataset/clientdataset_p.h"
#include "dataset/numbertext.h"

namespace imq::dataset {

using detail::FieldSlot;

namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The range is tested after rounding,
// so 2147483647.4 still fits while 2147483647.5 throws. The negated test also turns away NaN,
// which fails every comparison; the cast would be undefined for it.
int32_t roundToInt(double v, const std::string& fieldName) {
  const double r = std::round(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0))
    throw EConvertError(fieldName + ": " + detail::formatReal(v) +
                        " does not fit a 32-bit whole number");
  return static_cast<int32_t>(r);
}

[[noreturn]] __attribute__((noinline)) void notEditing(const TField& f) {
  const std::string& set = f.DataSet().Name();
  throw EDatabaseError((set.empty() ? std::string() : set + ": ") + "field " + f.FieldName() +
                       " can only be written while a row is edited or inserted");
}

}  // namespace

template <>
inline FieldSlot TField::slot<FieldSlot>() const {
  // A text slot has the width held now, not the declared Size, so a slot must be taken anew after
  // a widening.
  const int bytes = type_ == TFieldType::ftString ? width_ : type_ == TFieldType::ftInteger ? 4 : 8;
  return FieldSlot{type_, bytes, static_cast<uint32_t>(offset_), presentBit_};
}

inline const char* TField::currentRow() const {
  const TClientDataSet::Impl& d = *dataSet_->d_;
  // While a row is edited or inserted, reads see the values already written to it, before Post.
  switch (dataSet_->State()) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      return d.pending.data();
    case TDataSetState::dsBrowse:
      return d.cursor == TClientDataSet::Impl::kNoRow ? nullptr : d.rows.at(d.cursor);
    default:
      return nullptr;
  }
}

inline char* TField::pendingRow() const {
  const TDataSetState st = dataSet_->State();
  if (st != TDataSetState::dsEdit && st != TDataSetState::dsInsert) [[unlikely]]
    notEditing(*this);
  return dataSet_->d_->pending.data();
}

std::string TField::AsString() const {
  const char* row = currentRow();
  if (!row) return {};
  const FieldSlot s = slot<FieldSlot>();
  if (detail::isNull(row, s)) return {};
  switch (type_) {
    case TFieldType::ftString:
      return std::string(detail::textOf(row, s));
    case TFieldType::ftInteger:
      return std::to_string(detail::intOf(row, s));
    case TFieldType::ftFloat:
      return detail::formatReal(detail::floatOf(row, s));
  }
  return {};
}

int32_t TField::AsInteger() const {
  const char* row = currentRow();
  if (!row) return 0;
  const FieldSlot s = slot<FieldSlot>();
  // A null number reads as 0 here; only IsNull tells it from a stored 0.
  if (detail::isNull(row, s)) return 0;
  switch (type_) {
    case TFieldType::ftString:
      return detail::parseWholeNumber(detail::textOf(row, s), name_);
    case TFieldType::ftInteger:
      return detail::intOf(row, s);
    case TFieldType::ftFloat:
      return roundToInt(detail::floatOf(row, s), name_);
  }
  return 0;
}

double TField::AsFloat() const {
  const char* row = currentRow();
  if (!row) return 0;
  const FieldSlot s = slot<FieldSlot>();
  if (detail::isNull(row, s)) return 0;
  switch (type_) {
    case TFieldType::ftString:
      return detail::parseRealNumber(detail::textOf(row, s), name_);
    case TFieldType::ftInteger:
      return detail::intOf(row, s);
    case TFieldType::ftFloat:
      return detail::floatOf(row, s);
  }
  return 0;
}

bool TField::IsNull() const {
  const char* row = currentRow();
  return !row || detail::isNull(row, slot<FieldSlot>());
}

// The import writes texts into text fields and doubles into float fields millions of times:
// those paths come first and call nothing; the conversions are out of line.
void TField::SetAsString(std::string_view v) {
  char* row = pendingRow();
  if (type_ == TFieldType::ftString) [[likely]] {
    // With a slot of 10 bytes, a text of 10 is stored in place and one of 11 takes the slower
    // path.
    if (v.size() <= static_cast<size_t>(width_)) [[likely]] {
      detail::setText(row, slot<FieldSlot>(), v);
      return;
    }
    setText(v);
    return;
  }
  setNumberFromText(row, v);
}

void TField::setText(std::string_view v) {
  // A slot already at its declared Size cannot grow, so a longer text goes straight to the store
  // below and is cut.
  if (v.size() > static_cast<size_t>(width_) && width_ < size_) {
    pendingRow();  // fails unless a row is being written, before anything changes
    dataSet_->widenText(index_, v.size());
  }
  // The row is fetched again because widening converts the pending row to another layout.
  detail::setText(pendingRow(), slot<FieldSlot>(), v);
}

void TField::setNumberFromText(char* row, std::string_view v) {
  const FieldSlot s = slot<FieldSlot>();
  // An empty text, or one of blanks and tabs only, makes the number null instead of failing to
  // parse.
  if (v.find_first_not_of(" \t") == std::string_view::npos)
    detail::clearValue(row, s);
  else if (type_ == TFieldType::ftInteger)
    detail::setInt(row, s, detail::parseWholeNumber(v, name_));
  else
    detail::setFloat(row, s, detail::parseRealNumber(v, name_));
}

void TField::SetAsInteger(int32_t v) {
  char* row = pendingRow();
  if (type_ == TFieldType::ftInteger) [[likely]] {
    detail::setInt(row, slot<FieldSlot>(), v);
    return;
  }
  setFromInteger(row, v);
}

// Reached for text and float fields only; a double holds any 32-bit whole number exactly.
void TField::setFromInteger(char* row, int32_t v) {
  const FieldSlot s = slot<FieldSlot>();
  if (type_ == TFieldType::ftString)
    setText(std::to_string(v));
  else
    detail::setFloat(row, s, v);
}

void TField::SetAsFloat(double v) {
  char* row = pendingRow();
  if (type_ == TFieldType::ftFloat && std::isfinite(v)) [[likely]] {
    detail::setFloat(row, slot<FieldSlot>(), v);
    return;
  }
  setFromFloat(row, v);
}

// The finite test comes first, so infinity and NaN throw for every field type and leave the row
// unchanged. An integer field then stores 2.5 as 3.
void TField::setFromFloat(char* row, double v) {
  if (!std::isfinite(v))
    throw EConvertError(name_ + ": " + detail::formatReal(v) + " is not a finite number");
  const FieldSlot s = slot<FieldSlot>();
  if (type_ == TFieldType::ftString)
    setText(detail::formatReal(v));
  else if (type_ == TFieldType::ftInteger)
    detail::setInt(row, s, roundToInt(v, name_));
  else
    detail::setFloat(row, s, v);
}

void TField::Clear() {
  char* row = pendingRow();
  detail::clearValue(row, slot<FieldSlot>());
}

}  // namespace imq::dataset
