#include "dataset/keyindex.h"

#include <sys/mman.h>

#include <bit>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "dataset/keyhash.h"
#include "dataset/numbertext.h"
#include "dataset/smallcopy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "key words assume little endian");

namespace imq::dataset::detail {

struct alignas(64) KeyIndex::Bucket {
  uint8_t tags[12];
  uint32_t overflow;  // entries whose home is this bucket or before it, stored after it
  uint32_t rows[12];
};

namespace {

constexpr unsigned kSlots = 12;
constexpr uint64_t kHashSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMinusZero = 0x8000000000000000ull;

// Grow when more than 7/8 of the slots are taken.
bool overLoaded(size_t entries, size_t buckets) {
  return entries * 8 > buckets * kSlots * 7;
}

uint8_t tagOf(uint32_t h) {
  const auto t = static_cast<uint8_t>(h >> 24);
  return t ? t : 1;
}

// Bit i set when tags[i] == tag.
template <class B>
unsigned matchTags(const B& b, uint8_t tag) {
#if defined(__SSE2__)
  const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(&b));
  const __m128i t = _mm_set1_epi8(static_cast<char>(tag));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, t))) & 0xFFFu;
#else
  unsigned m = 0;
  for (unsigned i = 0; i < kSlots; ++i)
    if (b.tags[i] == tag) m |= 1u << i;
  return m;
#endif
}

uint64_t bytesMask(unsigned from, unsigned to) {  // bytes [from, to) of a word
  const uint64_t upTo = to >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * to)) - 1;
  const uint64_t below = (uint64_t(1) << (8 * from)) - 1;
  return upTo & ~below;
}

// Upper case of the masked text bytes of a word.
inline uint64_t foldWord(uint64_t x, uint64_t mask) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  if (x & mask & kHigh) [[unlikely]] {  // a byte of the upper half: by table
    const auto& up = upperTable();
    for (int b = 0; b < 64; b += 8)
      if ((mask >> b) & 0xFF) {
        const uint64_t c = up[(x >> b) & 0xFF];
        x = (x & ~(uint64_t(0xFF) << b)) | (c << b);
      }
    return x;
  }
  // ASCII: a byte from 'a' (0x61) to 'z' (0x7A) loses its 0x20 bit.
  const uint64_t low = x & kLow7;
  const uint64_t geA = low + 0x1F1F1F1F1F1F1F1Full;  // high bit set from 0x61 up
  const uint64_t gtZ = low + 0x0505050505050505ull;  // high bit set from 0x7B up
  return x ^ ((geA & ~gtZ & ~x & kHigh & mask) >> 2);
}

// Clears the bits in which a letter and its capital differ: 0x20 in every byte (ASCII and
// most of the upper half), and 0x10 and 0x40 too in bytes of the upper half (š Š, ÿ Ÿ).
// Texts equal without regard to case give equal words; other texts may too, which only
// costs a comparison.
inline uint64_t caseBlind(uint64_t x) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t high = x & kHigh;
  return x & ~(0x2020202020202020ull | (high >> 1) | (high >> 3));
}

// One word into the hash; mix64 at the end spreads the high bits down.
inline uint64_t mixWord(uint64_t h, uint64_t w) {
  return (h ^ w) * 0xBF58476D1CE4E5B9ull;
}

// The table is read at random, one bucket a lookup: from 2 MB up it lives in huge pages where
// the system offers them, so that a lookup costs one cache miss and no page-table walk.
constexpr size_t kHugePage = size_t(2) << 20;

void* takeTable(size_t bytes) {
  if (bytes < kHugePage) {
    void* p = ::operator new[](bytes, std::align_val_t(64));
    std::memset(p, 0, bytes);
    return p;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, bytes, MADV_HUGEPAGE);  // a hint; zero filled either way
  return p;
}

void releaseTable(void* p, size_t buckets) {
  if (!p) return;
  const size_t bytes = buckets * 64;
  if (bytes < kHugePage)
    ::operator delete[](p, std::align_val_t(64));
  else
    munmap(p, bytes);
}

}  // namespace

KeyIndex::KeyIndex(std::vector<int> fields, const RowLayout& layout) : fields_(std::move(fields)) {
  plans_.resize(fields_.size());
  for (size_t k = 0; k < fields_.size(); ++k) {
    const FieldSlot& s = layout.slots[fields_[k]];
    if (s.type != TFieldType::ftString) continue;
    const uint32_t first = static_cast<uint32_t>(offset_.size());
    const uint32_t end = s.offset + 1 + s.size;
    for (uint32_t at = s.offset; at < end; at += 8) {
      const unsigned n = end - at < 8 ? end - at : 8;
      offset_.push_back(at);
      mask_.push_back(bytesMask(0, n));
      fold_.push_back(bytesMask(at == s.offset ? 1 : 0, n));  // not the length byte
    }
    plans_[k] =
        ValuePlan{s.type, s.size, first, static_cast<uint32_t>(offset_.size()) - first, 0, 0};
  }
  textWords_ = offset_.size();
  uint64_t presence[8] = {};  // presence bits of the numeric key fields, per header word
  for (size_t k = 0; k < fields_.size(); ++k) {
    const FieldSlot& s = layout.slots[fields_[k]];
    if (s.type == TFieldType::ftString) continue;
    plans_[k] = ValuePlan{s.type,
                          s.size,
                          static_cast<uint32_t>(offset_.size()),
                          1,
                          static_cast<uint32_t>(s.presentBit >> 6),
                          uint64_t(1) << (s.presentBit & 63)};
    if (s.type == TFieldType::ftFloat) floatWords_.push_back(static_cast<uint32_t>(offset_.size()));
    offset_.push_back(s.offset);
    mask_.push_back(bytesMask(0, s.size));
    presence[s.presentBit >> 6] |= uint64_t(1) << (s.presentBit & 63);
  }
  numberWords_ = offset_.size() - textWords_;
  uint32_t wordOfHeader[8] = {};
  for (uint32_t i = 0; i < 8; ++i) {
    if (!presence[i]) continue;
    wordOfHeader[i] = static_cast<uint32_t>(offset_.size());
    offset_.push_back(i * 8);
    mask_.push_back(presence[i]);
  }
  for (ValuePlan& p : plans_)
    if (p.type != TFieldType::ftString) p.presenceWord = wordOfHeader[p.presenceWord];
  if (offset_.size() > kMaxWords) throw EDatabaseError("Locate: the key fields are too long");
}

KeyIndex::~KeyIndex() {
  static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");
  releaseTable(table_, buckets_);
}

void KeyIndex::rowKey(const char* row, uint64_t* out) const {
  const uint32_t* offset = offset_.data();
  const uint64_t* mask = mask_.data();
  for (size_t i = 0, n = offset_.size(); i < n; ++i) {
    uint64_t x;
    std::memcpy(&x, row + offset[i], 8);
    out[i] = x & mask[i];
  }
  for (uint32_t w : floatWords_)  // -0 and 0 are the same key
    if (out[w] == kMinusZero) out[w] = 0;
}

uint32_t KeyIndex::rowHash(const char* row) const {
  const uint32_t* offset = offset_.data();
  const uint64_t* mask = mask_.data();
  uint64_t h = kHashSeed;
  size_t i = 0;
  for (; i < textWords_; ++i) {
    uint64_t x;
    std::memcpy(&x, row + offset[i], 8);
    h = mixWord(h, caseBlind(x & mask[i]));
  }
  if (i == offset_.size()) return static_cast<uint32_t>(mix64(h));
  uint64_t key[kMaxWords];
  rowKey(row, key);
  for (const size_t n = offset_.size(); i < n; ++i) h = mixWord(h, key[i]);
  return static_cast<uint32_t>(mix64(h));
}

uint32_t KeyIndex::keyHash(const uint64_t* key) const {
  uint64_t h = kHashSeed;
  size_t i = 0;
  for (; i < textWords_; ++i) h = mixWord(h, caseBlind(key[i]));
  for (const size_t n = offset_.size(); i < n; ++i) h = mixWord(h, key[i]);
  return static_cast<uint32_t>(mix64(h));
}

bool KeyIndex::sameKey(const uint64_t* a, const uint64_t* b, bool caseInsensitive) const {
  uint64_t diff = 0;
  size_t i = 0;
  if (caseInsensitive)
    for (; i < textWords_; ++i) diff |= foldWord(a[i], fold_[i]) ^ foldWord(b[i], fold_[i]);
  for (const size_t n = offset_.size(); i < n; ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

bool KeyIndex::valuesKey(std::span<const std::string_view> values, uint64_t* out,
                         uint32_t* hash) const {
  for (size_t i = textWords_ + numberWords_; i < offset_.size(); ++i) out[i] = 0;
  // Keys of text fields only are hashed as their words are made: the words come in the
  // order keyHash takes them.
  uint64_t h = kHashSeed;
  const bool hashAlong = hash && numberWords_ == 0;
  const ValuePlan* plan = plans_.data();
  for (size_t k = 0, n = plans_.size(); k < n; ++k) {
    const ValuePlan& p = plan[k];
    const std::string_view v = values[k];
    uint64_t* o = out + p.firstWord;
    if (p.type == TFieldType::ftString) {
      // The slot's bytes: the length, then the text, then zeros.
      const size_t len = v.size();
      if (len > static_cast<size_t>(p.size)) return false;
      const char* t = v.data();
      o[0] = len | (loadPrefix(t, len < 7 ? len : 7) << 8);
      h = mixWord(h, caseBlind(o[0]));
      for (size_t j = 1, from = 7; j < p.words; ++j, from += 8) {
        o[j] = from < len ? loadPrefix(t + from, len - from < 8 ? len - from : 8) : 0;
        h = mixWord(h, caseBlind(o[j]));
      }
      continue;
    }
    if (v.find_first_not_of(" \t") == std::string_view::npos) {
      o[0] = 0;  // an empty value finds a null number
      continue;
    }
    if (p.type == TFieldType::ftInteger) {
      o[0] = static_cast<uint32_t>(parseWholeNumber(v));
    } else {
      const double d = parseRealNumber(v);
      std::memcpy(&o[0], &d, 8);
      if (o[0] == kMinusZero) o[0] = 0;
    }
    out[p.presenceWord] |= p.presenceMask;
  }
  if (hash) *hash = hashAlong ? static_cast<uint32_t>(mix64(h)) : keyHash(out);
  return true;
}

uint32_t KeyIndex::imageHash(const char* image) const {
  uint64_t key[kMaxWords];
  rowKey(image, key);
  const size_t n = offset_.size();
  if (lastMissValid_) {
    uint64_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= key[i] ^ lastMiss_[i];
    if (diff == 0) return lastMissHash_;
  }
  return keyHash(key);
}

void KeyIndex::build(const RowStore& rows, size_t room) {
  size_t live = 0;
  for (uint32_t r = 0; r < rows.size(); ++r) live += !isDeleted(rows.at(r));
  rehash(rows, live > room ? live : room);
}

void KeyIndex::reserve(const RowStore& rows, size_t entries) {
  if (entries > used_ && overLoaded(entries + 1, buckets_)) rehash(rows, entries);
}

void KeyIndex::rehash(const RowStore& rows, size_t entries) {
  // 2, 3, 4, 6, 8, 12, ...: the first that holds the entries.
  size_t buckets = 2;
  while (overLoaded(entries + 1, buckets))
    buckets = (buckets & (buckets - 1)) == 0 ? buckets + buckets / 2 : buckets / 3 * 4;
  // No hash is kept per row: the new table is filled from the rows' images, so the old one
  // can go first and there is no peak of both.
  releaseTable(table_, buckets_);
  table_ = nullptr;
  table_ = static_cast<Bucket*>(takeTable(buckets * sizeof(Bucket)));
  buckets_ = buckets;
  used_ = 0;
  // Rows go in by batches: hash a batch and prefetch its buckets, then place it, so that the
  // cache misses of a batch overlap instead of coming one after another. The rows themselves
  // are read in order.
  constexpr unsigned kBatch = 16;
  uint32_t batch[kBatch];
  uint32_t hash[kBatch];
  unsigned n = 0;
  auto flush = [&] {
    for (unsigned i = 0; i < n; ++i) place(hash[i], batch[i]);
    n = 0;
  };
  for (uint32_t r = 0; r < rows.size(); ++r) {
    const char* row = rows.at(r);
    if (isDeleted(row)) continue;
    const uint32_t h = rowHash(row);
    batch[n] = r;
    hash[n] = h;
    __builtin_prefetch(&table_[home(h)], 1);
    if (++n == kBatch) flush();
  }
  flush();
}

void KeyIndex::place(uint32_t h, uint32_t r) {
  for (size_t b = home(h);; b = next(b)) {
    Bucket& bucket = table_[b];
    const unsigned empty = matchTags(bucket, 0);
    if (empty) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(empty));
      bucket.tags[i] = tagOf(h);
      bucket.rows[i] = r;
      ++used_;
      return;
    }
    ++bucket.overflow;
  }
}

void KeyIndex::add(const RowStore& rows, uint32_t r, uint32_t h) {
  if (overLoaded(used_ + 1, buckets_)) {
    rehash(rows, used_ + 1);  // the store already holds r, so the new table has it
    return;
  }
  place(h, r);
}

void KeyIndex::remove(uint32_t r, uint32_t h) {
  const uint8_t tag = tagOf(h);
  const size_t first = home(h);
  for (size_t b = first, steps = 0; steps < buckets_; b = next(b), ++steps) {
    Bucket& bucket = table_[b];
    for (unsigned m = matchTags(bucket, tag); m; m &= m - 1) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(m));
      if (bucket.rows[i] != r) continue;
      bucket.tags[i] = 0;
      --used_;
      for (size_t p = first; p != b; p = next(p)) --table_[p].overflow;
      return;
    }
    if (bucket.overflow == 0) break;
  }
  throw EDatabaseError("record set index is damaged: a row is missing from it");
}

uint32_t KeyIndex::find(const RowStore& rows, const uint64_t* key, uint32_t h,
                        bool caseInsensitive) const {
  const uint8_t tag = tagOf(h);
  uint64_t candidate[kMaxWords];
  uint32_t best = RowStore::kNoRow;
  for (size_t b = home(h);; b = next(b)) {
    const Bucket& bucket = table_[b];
    for (unsigned m = matchTags(bucket, tag); m; m &= m - 1) {
      const uint32_t r = bucket.rows[__builtin_ctz(m)];
      if (r >= best) continue;
      rowKey(rows.at(r), candidate);
      if (sameKey(candidate, key, caseInsensitive)) best = r;
    }
    if (bucket.overflow == 0) break;
  }
  if (best == RowStore::kNoRow) {
    std::memcpy(lastMiss_, key, offset_.size() * 8);
    lastMissHash_ = h;
    lastMissValid_ = true;
  }
  return best;
}

}  // namespace imq::dataset::detail
