/*
 * Finds the one deflated member of a ZIP archive and inflates it in pieces of whatever size the
 * caller asks for. open() takes the member's sizes, CRC and header offset from the central
 * directory, then locates the data through the local header. Each read() refills the input buffer
 * from next_ when the inflater has used it up, and finish() compares the totals with the recorded
 * values once the stream has ended. An archive that does not match plainly gives null, while
 * damage to the chosen member is thrown as Damage. Reads name their own offset, so the
 * descriptor's file position is neither used nor moved.
 */
#include "quotes/deflatedmember.h"

#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

namespace imq::quotes {

namespace {

constexpr std::size_t kInputSize = 256 << 10;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kFlagEncrypted = 1;
constexpr std::uint16_t kZip64ExtraId = 1;

// Builds a little-endian number from its highest byte down, so it works on any host byte order and
// at unaligned addresses. The bytes 50 4b 03 04 give 0x04034b50, the local header signature. At
// most 8 bytes fit the result.
std::uint64_t Le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Reads size bytes at offset, fewer only at the end of the file.
std::size_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw DeflatedMember::Damage{errno, "cannot read the ZIP file"};
    // End of file is no error here: callers compare the count with what they asked for to notice a
    // short read.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

}  // namespace

DeflatedMember::DeflatedMember(int fd, std::uint64_t dataOffset)
    : fd_(fd),
      dataOffset_(dataOffset),
      next_(dataOffset),
      state_(std::make_unique<inflate_state>()),
      input_(std::make_unique<unsigned char[]>(kInputSize)) {
  // Must run before crc_flag is set, because it resets that field to plain deflate without a
  // checksum.
  isal_inflate_init(state_.get());
  state_->crc_flag = ISAL_GZIP_NO_HDR;  // the CRC-32 of the output, which ZIP shares with gzip
}

// Defined here because the header only declares inflate_state, and unique_ptr needs the complete
// type to delete it.
DeflatedMember::~DeflatedMember() = default;

namespace {

struct CentralEntry {
  std::string name;
  std::uint16_t flags = 0, method = 0;
  std::uint32_t crc = 0, attributes = 0;
  std::uint64_t compressedSize = 0, size = 0, headerOffset = 0;
};

// One mark is enough: a trailing slash, the Unix file type in the upper 16 bits, or the DOS folder
// bit. Attributes of 0x41ED0000 shift down to octal 040755, whose type bits are 0040000, a folder.
bool IsFolder(const CentralEntry& e) {
  constexpr std::uint32_t kUnixTypeMask = 0170000, kUnixFolder = 0040000, kDosFolder = 0x10;
  return (!e.name.empty() && e.name.back() == '/') ||
         ((e.attributes >> 16) & kUnixTypeMask) == kUnixFolder || (e.attributes & kDosFolder);
}

// The archive's central directory, as far as it can be read; empty when it cannot.
std::vector<CentralEntry> CentralDirectory(int fd, std::uint64_t fileSize) {
  // The end record: 22 bytes and a comment of at most 65535, at the file's end.
  const std::uint64_t tail = std::min<std::uint64_t>(fileSize, 22 + 65535);
  std::string t(tail, '\0');
  if (ReadAt(fd, t.data(), tail, fileSize - tail) != tail) return {};
  const auto* b = reinterpret_cast<const unsigned char*>(t.data());
  std::size_t end = std::string::npos;
  // Searches backwards, so the signature nearest the file's end wins. With a tail of 100 bytes the
  // first i tried is 78, which leaves room for the 22 fixed bytes; a tail under 22 bytes skips the
  // loop and ends as not found.
  for (std::size_t i = tail >= 22 ? tail - 22 + 1 : 0; i-- > 0;)
    if (Le(b + i, 4) == 0x06054b50) {
      end = i;
      break;
    }
  if (end == std::string::npos) return {};
  std::uint64_t count = Le(b + end + 10, 2), size = Le(b + end + 12, 4),
                offset = Le(b + end + 16, 4);
  if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
    // ZIP64: a locator just before the end record points at the ZIP64 end record.
    if (end < 20 || Le(b + end - 20, 4) != 0x07064b50) return {};
    unsigned char z[56];
    if (ReadAt(fd, z, sizeof z, Le(b + end - 20 + 8, 8)) != sizeof z || Le(z, 4) != 0x06064b50)
      return {};
    count = Le(z + 32, 8);
    size = Le(z + 40, 8);
    offset = Le(z + 48, 8);
  }
  // Subtracting, once offset is known to be within the file, avoids the overflow that offset +
  // size could have. The 64 MiB cap bounds the memory a recorded size can claim.
  if (offset > fileSize || size > fileSize - offset || size > (64u << 20)) return {};
  std::string d(size, '\0');
  if (ReadAt(fd, d.data(), size, offset) != size) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(d.data());
  std::vector<CentralEntry> entries;
  for (std::size_t i = 0; entries.size() < count && i + 46 <= size;) {
    if (Le(p + i, 4) != 0x02014b50) return {};
    CentralEntry e;
    e.flags = static_cast<std::uint16_t>(Le(p + i + 8, 2));
    e.method = static_cast<std::uint16_t>(Le(p + i + 10, 2));
    e.crc = static_cast<std::uint32_t>(Le(p + i + 16, 4));
    e.compressedSize = Le(p + i + 20, 4);
    e.size = Le(p + i + 24, 4);
    const std::size_t nameLength = Le(p + i + 28, 2), extraLength = Le(p + i + 30, 2),
                      commentLength = Le(p + i + 32, 2);
    e.attributes = static_cast<std::uint32_t>(Le(p + i + 38, 4));
    e.headerOffset = Le(p + i + 42, 4);
    // The three lengths come from the file, so they are checked against the directory's end before
    // the name and extra fields are read.
    if (i + 46 + nameLength + extraLength + commentLength > size) return {};
    e.name.assign(d, i + 46, nameLength);
    // A ZIP64 field holds those of size, compressed size and header offset marked 0xFFFFFFFF.
    const std::size_t x = i + 46 + nameLength;
    for (std::size_t j = 0; j + 4 <= extraLength;) {
      const std::size_t id = Le(p + x + j, 2), length = Le(p + x + j + 2, 2);
      if (j + 4 + length > extraLength) break;
      if (id == kZip64ExtraId) {
        std::size_t q = x + j + 4;
        // Only marked fields take 8 bytes, in this order. If size and headerOffset are marked but
        // compressedSize is not, the first 8 bytes go to size and the next 8 to headerOffset.
        for (std::uint64_t* field : {&e.size, &e.compressedSize, &e.headerOffset})
          if (*field == 0xFFFFFFFF && q + 8 <= x + j + 4 + length) {
            *field = Le(p + q, 8);
            q += 8;
          }
      }
      j += 4 + length;
    }
    entries.push_back(std::move(e));
    i += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

}  // namespace

std::unique_ptr<DeflatedMember> DeflatedMember::open(int fd, const std::string& memberName,
                                                     std::int64_t archiveSize) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Damage{errno, "cannot read the ZIP file"};
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  // The one member that is no folder, as libarchive found it (name and size): anything else,
  // and the member is left to libarchive.
  const CentralEntry* member = nullptr;
  const std::vector<CentralEntry> entries = CentralDirectory(fd, fileSize);
  // member points into entries, so that vector must stay unchanged until the values are copied
  // into the new object below.
  for (const CentralEntry& e : entries) {
    if (IsFolder(e)) continue;
    if (member) return nullptr;
    member = &e;
  }
  if (!member || member->name != memberName ||
      (archiveSize >= 0 && member->size != static_cast<std::uint64_t>(archiveSize)) ||
      member->method != kMethodDeflated || (member->flags & kFlagEncrypted))
    return nullptr;

  unsigned char h[30];
  if (member->headerOffset > fileSize || ReadAt(fd, h, sizeof h, member->headerOffset) != sizeof h)
    throw Damage{EIO, "truncated ZIP file header"};
  if (Le(h, 4) != kLocalHeaderSignature) throw Damage{EIO, "bad ZIP file header signature"};
  // The name and extra lengths are taken from the local header, as its extra field may differ in
  // length from the central one. A header at 0 with a 12-byte name and 28 extra bytes puts the
  // data at 70.
  const std::uint64_t data = member->headerOffset + 30 + Le(h + 26, 2) + Le(h + 28, 2);
  if (data > fileSize || member->compressedSize > fileSize - data)
    throw Damage{EIO, "truncated ZIP file data"};
  // make_unique cannot reach the private constructor, hence the plain new.
  std::unique_ptr<DeflatedMember> m(new DeflatedMember(fd, data));
  m->crc_ = member->crc;
  m->compressedSize_ = member->compressedSize;
  m->size_ = member->size;
  return m;
}

std::size_t DeflatedMember::read(char* out, std::size_t size) {
  inflate_state& st = *state_;
  // The call that delivers the last bytes returns their count; the checks wait for the next call.
  // ended_ is set only after finish() returns, so a member that failed its checks raises Damage
  // again on a further read instead of reporting a normal end.
  if (st.block_state == ISAL_BLOCK_FINISH) {
    if (!ended_) finish();
    ended_ = true;
    return 0;
  }
  const std::uint64_t limit = dataOffset_ + compressedSize_;
  st.next_out = reinterpret_cast<std::uint8_t*>(out);
  // avail_out has 32 bits, so a larger request is cut to that maximum and simply returns fewer
  // bytes.
  st.avail_out = static_cast<std::uint32_t>(
      std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
  const std::uint32_t room = st.avail_out;
  while (st.avail_out > 0 && st.block_state != ISAL_BLOCK_FINISH) {
    // Refills only when the buffer is used up, since next_in points into it and a new read would
    // overwrite bytes not yet inflated.
    if (st.avail_in == 0 && next_ < limit) {
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kInputSize, limit - next_));
      const std::size_t n = ReadAt(fd_, input_.get(), want, next_);
      if (n == 0) throw Damage{EIO, "truncated ZIP file data"};
      next_ += n;
      st.next_in = input_.get();
      st.avail_in = static_cast<std::uint32_t>(n);
    }
    const std::uint32_t in = st.avail_in, left = st.avail_out;
    const int r = isal_inflate(&st);
    if (r < 0) throw Damage{EIO, "invalid deflate data (igzip error " + std::to_string(r) + ")"};
    if (st.block_state == ISAL_BLOCK_FINISH) break;
    // All the compressed data is used and there is still room for output, yet the final block has
    // not ended: the stream is cut short.
    if (st.avail_in == 0 && next_ >= limit && st.avail_out > 0)
      throw Damage{EIO, "truncated ZIP file data"};
    // A call that neither takes input nor gives output would repeat forever.
    if (st.avail_in == in && st.avail_out == left) throw Damage{EIO, "invalid deflate data"};
  }
  const std::size_t produced = room - st.avail_out;
  inflated_ += produced;
  // Reached when the stream ends without giving this call a byte, as with an empty member. The
  // checks must run now, because the 0 returned tells the caller that the member is complete.
  if (produced == 0 && st.block_state == ISAL_BLOCK_FINISH) {  // nothing more: the end
    finish();
    ended_ = true;
  }
  return produced;
}

// The inflater may hold whole unused bytes in its bit buffer, so they are taken off too. With 1000
// bytes read, none left in input_ and 19 bits buffered, 19 / 8 = 2 and consumed is 998. The spare
// bits of the last byte count as consumed. The first difference found is the one reported.
void DeflatedMember::finish() {
  const inflate_state& st = *state_;
  // What the inflater read past the data's end: the bytes left and those still buffered.
  const std::uint64_t consumed =
      next_ - dataOffset_ - st.avail_in - static_cast<std::uint64_t>(st.read_in_length / 8);
  if (consumed != compressedSize_)
    throw Damage{EIO, "ZIP compressed data is " + std::to_string(consumed) + " bytes, should be " +
                          std::to_string(compressedSize_)};
  if (inflated_ != size_)
    throw Damage{EIO, "ZIP uncompressed data is " + std::to_string(inflated_) +
                          " bytes, should be " + std::to_string(size_)};
  if (st.crc != crc_) throw Damage{EIO, "ZIP bad CRC: " + Hex(st.crc) + " should be " + Hex(crc_)};
}

}  // namespace imq::quotes
