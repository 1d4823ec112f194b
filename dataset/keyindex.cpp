#include "keyindex.h"

#include <bit>
#include <cstring>
#include <new>

#include "errors.h"
#include "keyhash.h"
#include "numbertext.h"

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

// Grow when more than 7/8 of the slots are taken.
bool overLoaded(size_t entries, size_t buckets) {
  return entries * 8 > buckets * kSlots * 7;
}

uint8_t tagOf(uint64_t h) {
  const auto t = static_cast<uint8_t>(h >> 56);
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

// Reads n <= 8 bytes at p, and no byte past them.
inline uint64_t loadUpTo8(const char* p, size_t n) {
  if (n >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  }
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a | (uint64_t(b) << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  const auto byte = [&](size_t i) { return uint64_t(static_cast<uint8_t>(p[i])) << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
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

}  // namespace

KeyIndex::KeyIndex(std::vector<int> fields, const RowLayout& layout) : fields_(std::move(fields)) {
  uint64_t presence[8] = {};  // presence bits of numeric key fields, per header word
  for (int f : fields_) {
    const FieldSlot& s = layout.slots[f];
    KeyField k{s, static_cast<uint32_t>(words_.size()), 0, 0};
    if (s.type == TFieldType::ftString) {
      const uint32_t end = s.offset + 1 + s.size;
      for (uint32_t at = s.offset; at < end; at += 8) {
        const unsigned n = end - at < 8 ? end - at : 8;
        Word w{at, bytesMask(0, n), bytesMask(0, n), false};
        if (at == s.offset) w.foldMask &= ~uint64_t(0xFF);  // not the length byte
        words_.push_back(w);
      }
    } else {
      words_.push_back(Word{s.offset, bytesMask(0, s.size), 0, s.type == TFieldType::ftFloat});
      k.presenceWord = s.presentBit >> 6;  // made an index into words_ below
      k.presenceMask = uint64_t(1) << (s.presentBit & 63);
      presence[k.presenceWord] |= k.presenceMask;
    }
    keyFields_.push_back(k);
  }
  firstPresenceWord_ = words_.size();
  uint32_t wordOfHeader[8] = {};
  for (uint32_t i = 0; i < 8; ++i) {
    if (!presence[i]) continue;
    wordOfHeader[i] = static_cast<uint32_t>(words_.size());
    words_.push_back(Word{i * 8, presence[i], 0, false});
  }
  for (KeyField& k : keyFields_)
    if (k.slot.type != TFieldType::ftString) k.presenceWord = wordOfHeader[k.presenceWord];
  if (words_.size() > kMaxWords) throw EDatabaseError("Locate: the key fields are too long");
}

KeyIndex::~KeyIndex() {
  static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");
  ::operator delete[](table_, std::align_val_t(64));
}

void KeyIndex::rowKey(const char* row, uint64_t* out, bool fold) const {
  const Word* w = words_.data();
  const size_t n = words_.size();
  for (size_t i = 0; i < n; ++i) {
    uint64_t x;
    std::memcpy(&x, row + w[i].offset, 8);
    x &= w[i].mask;
    if (fold && w[i].foldMask) x = foldWord(x, w[i].foldMask);
    if (w[i].isFloat && x == 0x8000000000000000ull) x = 0;  // -0 and 0 are the same key
    out[i] = x;
  }
}

uint64_t KeyIndex::hash(const uint64_t* key) const {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0, n = words_.size(); i < n; ++i) {
    h = (h ^ key[i]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  return mix64(h);
}

bool KeyIndex::valuesKey(std::span<const std::string_view> values, uint64_t* out, bool fold) const {
  for (size_t i = firstPresenceWord_; i < words_.size(); ++i) out[i] = 0;
  for (size_t n = 0; n < keyFields_.size(); ++n) {
    const KeyField& k = keyFields_[n];
    const std::string_view v = values[n];
    uint64_t* o = out + k.firstWord;
    if (k.slot.type == TFieldType::ftString) {
      // The slot's bytes: the length, then the text, then zeros.
      const size_t len = v.size();
      if (len > static_cast<size_t>(k.slot.size)) return false;
      const char* p = v.data();
      const size_t words = (1 + k.slot.size + 7) / 8;
      for (size_t j = 0; j < words; ++j) {
        uint64_t x;
        if (j == 0) {
          x = len | (loadUpTo8(p, len < 7 ? len : 7) << 8);
        } else {
          const size_t from = 8 * j - 1;
          x = from < len ? loadUpTo8(p + from, len - from < 8 ? len - from : 8) : 0;
        }
        o[j] = fold ? foldWord(x, words_[k.firstWord + j].foldMask) : x;
      }
    } else if (v.find_first_not_of(" \t") == std::string_view::npos) {
      o[0] = 0;  // an empty value finds a null number
    } else {
      if (k.slot.type == TFieldType::ftInteger) {
        o[0] = static_cast<uint32_t>(parseWholeNumber(v));
      } else {
        const double d = parseRealNumber(v);
        std::memcpy(&o[0], &d, 8);
        if (o[0] == 0x8000000000000000ull) o[0] = 0;
      }
      out[k.presenceWord] |= k.presenceMask;
    }
  }
  return true;
}

void KeyIndex::build(const RowStore& rows) {
  size_t live = 0;
  for (uint32_t r = 0; r < rows.size(); ++r)
    if (!isDeleted(rows.at(r))) ++live;
  rehash(rows, live);
}

void KeyIndex::rehash(const RowStore& rows, size_t entries) {
  size_t buckets = 2;
  while (overLoaded(entries + 1, buckets)) buckets *= 2;
  // The table is rebuilt from the rows, so the old one can go first: no peak of both.
  ::operator delete[](table_, std::align_val_t(64));
  table_ = nullptr;
  table_ = static_cast<Bucket*>(::operator new[](buckets * sizeof(Bucket), std::align_val_t(64)));
  std::memset(static_cast<void*>(table_), 0, buckets * sizeof(Bucket));
  buckets_ = buckets;
  used_ = 0;
  // Rows go in by batches: hash a batch and prefetch its buckets, then place it, so that the
  // cache misses of a batch overlap instead of coming one after another.
  constexpr unsigned kBatch = 16;
  uint64_t hashes[kBatch];
  uint32_t batchRows[kBatch];
  uint64_t key[kMaxWords];
  unsigned n = 0;
  auto flush = [&] {
    for (unsigned i = 0; i < n; ++i) place(hashes[i], batchRows[i]);
    n = 0;
  };
  for (uint32_t r = 0; r < rows.size(); ++r) {
    const char* row = rows.at(r);
    if (isDeleted(row)) continue;
    rowKey(row, key, true);
    hashes[n] = hash(key);
    batchRows[n] = r;
    __builtin_prefetch(&table_[hashes[n] & (buckets - 1)], 1);
    if (++n == kBatch) flush();
  }
  flush();
}

void KeyIndex::place(uint64_t h, uint32_t r) {
  const size_t mask = buckets_ - 1;
  for (size_t b = h & mask;; b = (b + 1) & mask) {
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

void KeyIndex::add(const RowStore& rows, uint32_t r, const char* image) {
  if (overLoaded(used_ + 1, buckets_)) {
    rehash(rows, used_ + 1);  // the store already holds r, so the new table has it
    return;
  }
  uint64_t key[kMaxWords];
  rowKey(image, key, true);
  place(hash(key), r);
}

void KeyIndex::remove(const uint64_t* key, uint32_t r) {
  const uint64_t h = hash(key);
  const uint8_t tag = tagOf(h);
  const size_t mask = buckets_ - 1;
  const size_t home = h & mask;
  for (size_t b = home, steps = 0; steps < buckets_; b = (b + 1) & mask, ++steps) {
    Bucket& bucket = table_[b];
    for (unsigned m = matchTags(bucket, tag); m; m &= m - 1) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(m));
      if (bucket.rows[i] != r) continue;
      bucket.tags[i] = 0;
      --used_;
      for (size_t p = home; p != b; p = (p + 1) & mask) --table_[p].overflow;
      return;
    }
    if (bucket.overflow == 0) break;
  }
  throw EDatabaseError("record set index is damaged: a row is missing from it");
}

uint32_t KeyIndex::find(const RowStore& rows, const uint64_t* foldedKey,
                        const uint64_t* rawKey) const {
  const uint64_t h = hash(foldedKey);
  const uint8_t tag = tagOf(h);
  const size_t mask = buckets_ - 1;
  const size_t n = words_.size();
  const uint64_t* want = rawKey ? rawKey : foldedKey;
  uint64_t key[kMaxWords];
  uint32_t best = RowStore::kNoRow;
  for (size_t b = h & mask;; b = (b + 1) & mask) {
    const Bucket& bucket = table_[b];
    for (unsigned m = matchTags(bucket, tag); m; m &= m - 1) {
      const uint32_t r = bucket.rows[__builtin_ctz(m)];
      if (r >= best) continue;
      rowKey(rows.at(r), key, rawKey == nullptr);
      if (std::memcmp(key, want, n * 8) == 0) best = r;
    }
    if (bucket.overflow == 0) return best;
  }
}

}  // namespace imq::dataset::detail
