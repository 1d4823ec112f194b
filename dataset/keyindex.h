#pragma once
// A hash index of the rows on one key field list, for Locate.
//
// A key is a few 64-bit words read straight out of a row image: each word is 8 bytes of the
// row at a fixed offset, masked to the bytes of key fields (a text's length byte and its
// zero-padded bytes; a number's bytes and its presence bit). Equal keys have equal words.
// Words are hashed on their case-folded form, so one index serves lookups with and without
// regard to case; the candidates are then compared as the lookup asks. Lookup values are
// turned into the words that a row holding them would give.
//
// The table is an array of 64-byte buckets, each one cache line: 12 tag bytes (0 empty,
// else 8 bits of the hash), a count of the entries that went past this bucket because it was
// full, and 12 row numbers. A lookup reads its home bucket and, only while that bucket
// counts entries that went past it, the next ones; a row is read only when its tag matches.
// Removal clears the slot and the counts along the way, so no deleted marks pile up.
//
// Every row of the store that is not deleted is in the index; the record set keeps it so on
// every post, deletion and undo.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "rowlayout.h"
#include "rowstore.h"

namespace imq::dataset::detail {

class KeyIndex {
 public:
  static constexpr size_t kMaxWords = 64;

  KeyIndex(std::vector<int> fields, const RowLayout& layout);
  ~KeyIndex();
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  const std::vector<int>& fields() const { return fields_; }
  size_t keyWords() const { return words_.size(); }

  // The key of a row image (which must have RowStore::kSlack readable bytes after it),
  // folded to upper case when fold.
  void rowKey(const char* row, uint64_t* out, bool fold) const;
  // The key of lookup values (one per key field, in key-list order, code page 1252 text), as
  // rowKey would read it from a row holding them. False when no row can match (a text longer
  // than its field). EConvertError when a value for a numeric field is not a number.
  bool valuesKey(std::span<const std::string_view> values, uint64_t* out, bool fold) const;

  void build(const RowStore& rows);
  // Adds row r (present in rows, not deleted); image is a copy of its image to read the key
  // from (reading the row just written to the store would wait for that write).
  void add(const RowStore& rows, uint32_t r, const char* image);
  // Removes row r; key is its folded key as the index holds it.
  void remove(const uint64_t* key, uint32_t r);
  // The first row (lowest number) whose folded key equals foldedKey and, when rawKey is
  // given, whose exact key equals rawKey. RowStore::kNoRow when none.
  uint32_t find(const RowStore& rows, const uint64_t* foldedKey, const uint64_t* rawKey) const;

  size_t bytesReserved() const { return buckets_ * 64; }

 private:
  struct Bucket;
  struct Word {
    uint32_t offset;    // in the row image
    uint64_t mask;      // the bytes (or bits) of key fields
    uint64_t foldMask;  // the text bytes among them
    bool isFloat;       // a double's bytes: -0 reads as 0
  };

  uint64_t hash(const uint64_t* key) const;
  void rehash(const RowStore& rows, size_t entries);
  void place(uint64_t h, uint32_t r);

  struct KeyField {  // in key-list order
    FieldSlot slot;
    uint32_t firstWord;
    uint32_t presenceWord;  // numbers
    uint64_t presenceMask;
  };

  std::vector<int> fields_;
  std::vector<KeyField> keyFields_;
  std::vector<Word> words_;
  size_t firstPresenceWord_ = 0;
  Bucket* table_ = nullptr;
  size_t buckets_ = 0;  // a power of two
  size_t used_ = 0;
};

}  // namespace imq::dataset::detail
