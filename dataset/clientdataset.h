#pragma once
// In-memory client record set: declared fields, hashed key lookup, insert/edit/post, a change
// log, the data packet it opens from and the change packet (Delta) it hands out.
//
// Text fields hold code page 1252 bytes, at most Size bytes (longer writes are cut to Size);
// an empty text is null. Packets are UTF-8 JSON (see docs/packets.md); text is converted
// losslessly both ways.
//
// Rows are fixed-size byte images in chunked storage, their text slots as wide as the longest
// text each field has held (widened, every row converted, when a longer one comes); Locate
// builds a hash index per key
// field list on its first use and keeps it up to date, so lookups stay fast as the set grows.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/olevariant.h"
#include "dataset/fieldtype.h"

namespace imq::dataset {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

struct TLocateOptions {
  bool caseInsensitive = false;  // letters compared without regard to case (code page 1252)
  // Whole values only: a partial-key match is not offered.
};

class TClientDataSet;

// A field component: reads and writes the current row (the pending one while editing or
// inserting). Owned by its record set; the address is stable for the record set's life.
class TField {
 public:
  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }
  int Index() const { return index_; }
  TClientDataSet& DataSet() const { return *dataSet_; }

  // Reading with no current row gives the empty value; writing needs dsEdit or dsInsert.
  std::string AsString() const;          // numbers formatted as text
  void SetAsString(std::string_view v);  // numbers parsed; EConvertError when not a number
  int32_t AsInteger() const;             // EConvertError for a text that is not a whole number
  void SetAsInteger(int32_t v);
  double AsFloat() const;
  void SetAsFloat(double v);
  bool IsNull() const;
  void Clear();

 private:
  friend class TClientDataSet;
  TField(TClientDataSet* ds, std::string name, TFieldType type, int size, int index)
      : dataSet_(ds), name_(std::move(name)), type_(type), size_(size), index_(index) {}
  const char* currentRow() const;  // the row read: the pending one while editing; null if none
  char* pendingRow() const;        // EDatabaseError unless a row is being edited or inserted
  template <class Slot>
  Slot slot() const;  // the field's place in a row image
  void setNumberFromText(char* row, std::string_view v);
  void setFromFloat(char* row, double v);
  void setFromInteger(char* row, int32_t v);
  void setText(std::string_view v);  // widens the slot first when v needs it
  TClientDataSet* dataSet_;
  std::string name_;
  TFieldType type_;
  int size_;
  int index_;
  int offset_ = 0;       // byte offset in the row image, set when the layout is fixed
  int presentBit_ = -1;  // numbers: the bit that tells a value from null
  int width_ = 0;        // texts: bytes of the slot, at most size_
};

class TClientDataSet {
 public:
  using TDataSetNotifyEvent = std::function<void(TClientDataSet&)>;

  explicit TClientDataSet(std::string name = {});
  ~TClientDataSet();
  TClientDataSet(const TClientDataSet&) = delete;
  TClientDataSet& operator=(const TClientDataSet&) = delete;

  const std::string& Name() const { return name_; }

  // Field declarations; only while the record set is closed. Sizes count bytes of text.
  TField& AddField(std::string name, TFieldType type, int size = 0);
  const std::vector<std::unique_ptr<TField>>& Fields() const { return fields_; }
  TField* FindField(std::string_view name) const;    // name without regard to case; null if none
  TField& FieldByName(std::string_view name) const;  // EDatabaseError if none

  // Open and close.
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  TDataSetState State() const { return state_; }
  void CreateDataSet();  // opens empty with the declared fields; EDatabaseError if open
  // Opens with the packet's rows and an empty change log. The packet must carry every
  // declared field by name with the same type (extra packet fields are an error too).
  void SetData(const OleVariant& dataPacket);
  // The posted rows (logged changes included; a row still being edited or inserted is not) as
  // a data packet. Closed: null.
  OleVariant Data() const;
  // Closes and drops every row, the pending row and the change log. Closed: nothing happens.
  void Close();

  // Rows.
  // The number of rows the record set is about to hold, so that its lookup indexes are made
  // that big at once instead of growing by steps; a hint, kept until Close. Open only.
  void ExpectRows(int rows);
  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  // Posts a pending row first; then true with the matching row current, or false (the
  // current row is then unchanged). keyFields is "F1;F2;..."; one value per key field.
  bool Locate(std::string_view keyFields, std::span<const std::string_view> keyValues,
              TLocateOptions options);
  bool Locate(std::string_view keyFields, std::initializer_list<std::string_view> keyValues,
              TLocateOptions options) {
    return Locate(keyFields, std::span<const std::string_view>(keyValues.begin(), keyValues.size()),
                  options);
  }
  // Starts fetching from memory what a Locate of these values on an index already made will
  // read, so that work done meanwhile hides the wait; nothing else changes. Values that can
  // make no key, or a key field list not located on yet: nothing happens.
  void Prefetch(std::string_view keyFields, std::span<const std::string_view> keyValues) const;
  void Edit();    // dsBrowse with a current row -> dsEdit (already editing: nothing)
  void Insert();  // posts a pending row, then a new empty row becomes current in dsInsert
  // Saves the pending row into the rows and the change log, then runs AfterPost. A failure
  // raised by AfterPost passes on; the row stays posted. Without a pending row: EDatabaseError.
  // Posting an edit always logs a change, even when no value differs.
  void Post();
  void Cancel();  // drops the pending writes
  // Runs BeforeDelete, then removes the current row and logs the deletion; the next row (or
  // else the one before) becomes current. A failure in BeforeDelete keeps the row. While
  // inserting, drops the new row; while editing, drops the edits and deletes the row.
  void Delete();
  // Browsing, for tests and tools: row order is the order rows were added.
  void First();
  void Next();
  bool Eof() const;

  // Change log.
  int ChangeCount() const;   // pending changes not yet merged
  OleVariant Delta() const;  // the change packet of those changes (docs/packets.md); closed: null
  void MergeChangeLog();     // changes become the record set's own data; count 0
  void CancelUpdates();      // undoes every logged change

  TDataSetNotifyEvent AfterPost;
  TDataSetNotifyEvent BeforeDelete;

 private:
  friend class TField;
  struct Impl;
  void placeFields();  // hands each field its place in the row layout
  // Makes the text slot of field index hold at least bytes (at most the field's Size).
  void widenText(int index, size_t bytes);
  std::string name_;
  std::vector<std::unique_ptr<TField>> fields_;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::unique_ptr<Impl> d_;
};

}  // namespace imq::dataset
