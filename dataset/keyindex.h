#pragma once
// A hash index of the rows on one key field list, for Locate.
//
// A key is a few 64-bit words read straight out of a row image: each word is 8 bytes of the
// row at a fixed offset, masked to the bytes of key fields (a text's length byte and its
// zero-padded bytes; a number's bytes and its presence bit), so equal keys have equal words.
// Lookup values are turned into the words that a row holding them would give.
//
// The hash is taken over the words with the bits that tell letter case apart cleared, so that
// keys equal without regard to case hash alike and one index serves lookups with and without
// regard to case. Only candidates whose tag matches are compared, exactly or with both sides
// folded to upper case, as the lookup asks.
//
// The table takes a bucket from the low 24 bits of a 32-bit hash (scaled to the number of
// buckets, a power of two or one and a half times one, so that a large table is at most a
// third bigger than it needs) and a tag from the high 8 bits.
// It is an array of 64-byte buckets, each one cache line: 12 tag bytes (0 empty,
// else 8 bits of the hash), a count of the entries that went past this bucket because it was
// full, and 12 row numbers. A lookup reads its home bucket and, only while that bucket
// counts entries that went past it, the next ones. Removal clears the slot and the counts
// along the way, so no deleted marks pile up.
//
// Every row of the store that is not deleted is in the index; the record set keeps it so on
// every post, deletion and undo.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dataset/rowlayout.h"
#include "dataset/rowstore.h"

namespace imq::dataset::detail {

class KeyIndex {
 public:
  static constexpr size_t kMaxWords = 64;

  KeyIndex(std::vector<int> fields, const RowLayout& layout);
  ~KeyIndex();
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  const std::vector<int>& fields() const { return fields_; }
  // Only text fields: reading lookup values as a key cannot fail.
  bool textOnly() const { return numberWords_ == 0; }
  // Starts fetching the bucket of hash h.
  void prefetch(uint32_t h) const {
    __builtin_prefetch(reinterpret_cast<const char*>(table_) + home(h) * 64);
  }

  // The hash of a row image's key (the image must have RowStore::kSlack readable bytes after
  // it). Rows whose keys are equal without regard to case have equal hashes.
  uint32_t rowHash(const char* row) const;
  // The key words of lookup values (one per key field, in key-list order, code page 1252
  // text), as a row holding them would give. False when no row can match (a text longer than
  // its field). EConvertError when a value for a numeric field is not a number.
  // hash, when given, receives keyHash(out).
  bool valuesKey(std::span<const std::string_view> values, uint64_t* out,
                 uint32_t* hash = nullptr) const;
  uint32_t keyHash(const uint64_t* key) const;
  // rowHash of a row image about to be added. The import inserts the key it has just failed
  // to find, so the hash of the last lookup that found nothing is taken when the key is its.
  uint32_t imageHash(const char* image) const;

  // room: the entries to make room for at once (more rows than the store holds now are
  // coming); the table grows past it as needed.
  void build(const RowStore& rows, size_t room = 0);
  // Room for this many entries without growing again.
  void reserve(const RowStore& rows, size_t entries);
  // Adds row r, whose key hash is h (r is in rows and not deleted).
  void add(const RowStore& rows, uint32_t r, uint32_t h);
  // Removes row r, whose key hash is h: rowHash of its image as it was added, which is its
  // image in the store as long as the index is kept up to date.
  void remove(uint32_t r, uint32_t h);
  // The first row (lowest number) whose key equals key (made by valuesKey; h its hash),
  // without regard to case when caseInsensitive. RowStore::kNoRow when none.
  uint32_t find(const RowStore& rows, const uint64_t* key, uint32_t h, bool caseInsensitive) const;

  size_t bytesReserved() const { return buckets_ * 64; }

 private:
  struct Bucket;

  // The bucket a hash belongs to, and the one after b (the last is followed by the first).
  size_t home(uint32_t h) const { return ((h & 0xFFFFFFu) * uint64_t(buckets_)) >> 24; }
  size_t next(size_t b) const { return b + 1 == buckets_ ? 0 : b + 1; }
  void rowKey(const char* row, uint64_t* out) const;
  bool sameKey(const uint64_t* a, const uint64_t* b, bool caseInsensitive) const;
  void rehash(const RowStore& rows, size_t entries);
  void place(uint32_t h, uint32_t r);

  // The words of a key, in this order: those of the text fields (the length byte and the
  // text, zero padded), then one per number, then the header words with presence bits.
  // Each is 8 bytes of the row at offset, masked.
  struct ValuePlan {  // how a lookup value becomes key words, per key field in key-list order
    TFieldType type;
    int size;  // text
    uint32_t firstWord;
    uint32_t words;
    uint32_t presenceWord;  // numbers
    uint64_t presenceMask;
  };
  std::vector<int> fields_;
  std::vector<ValuePlan> plans_;
  size_t numberWords_ = 0;
  std::vector<uint32_t> offset_;  // per word
  std::vector<uint64_t> mask_;    // per word
  std::vector<uint64_t> fold_;    // per text word: the text bytes (not the length byte)
  std::vector<uint32_t> floatWords_;
  size_t textWords_ = 0;

  Bucket* table_ = nullptr;
  size_t buckets_ = 0;  // 2^k or 3 * 2^(k-1)
  size_t used_ = 0;
  // The key and hash of the last lookup that found nothing.
  mutable uint64_t lastMiss_[kMaxWords] = {};
  mutable uint32_t lastMissHash_ = 0;
  mutable bool lastMissValid_ = false;
};

}  // namespace imq::dataset::detail
