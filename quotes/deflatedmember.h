#pragma once
// The deflated data of a ZIP member inflated by ISA-L's igzip, three to four times as fast as
// the zlib inside libarchive: measured here on a yearly file's archive, 460 MB of text, igzip
// 1.5 s where zlib took 6.0 s (on a busy machine; ~0.45 s and ~1.6 s on a quiet one).
// libarchive first checks the archive (its members, their names, folders, encryption); this
// then finds the same member in the central directory (one member that is no folder, of the
// name and size libarchive read), reads its data with pread() from after its local header, and
// checks at its end what libarchive would: the CRC-32, the size and the compressed size that the
// central directory records. An archive it cannot read so plainly is left to libarchive.
//
// Memory: one input buffer and the inflater's state (~200 KB), whatever the member's size.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct inflate_state;

namespace imq::quotes {

class DeflatedMember {
 public:
  // A damaged member: the system's error code (EIO when none) and what is wrong, in the
  // archive reader's own words.
  struct Damage {
    int code;
    std::string why;
  };

  // The one member of the archive open on fd (left open), named memberName and of archiveSize
  // bytes (-1: not known) as libarchive read it, when it is deflated; null for any other
  // method (stored, or one only libarchive knows) or an archive read otherwise here than by
  // libarchive. Raises Damage for a local header that is missing or cut short.
  static std::unique_ptr<DeflatedMember> open(int fd, const std::string& memberName,
                                              std::int64_t archiveSize);
  ~DeflatedMember();
  DeflatedMember(const DeflatedMember&) = delete;
  DeflatedMember& operator=(const DeflatedMember&) = delete;

  // Inflates up to size bytes into out: as many as fit, 0 at the member's end (after its checks
  // passed). Raises Damage.
  std::size_t read(char* out, std::size_t size);

 private:
  DeflatedMember(int fd, std::uint64_t dataOffset);
  void finish();  // the member's end: its checks

  int fd_;
  std::uint64_t dataOffset_, next_;  // where the data starts, where the next read goes
  // As the central directory records them.
  std::uint32_t crc_ = 0;
  std::uint64_t compressedSize_ = 0, size_ = 0;
  std::uint64_t inflated_ = 0;
  bool ended_ = false;
  std::unique_ptr<inflate_state> state_;
  std::unique_ptr<unsigned char[]> input_;
};

}  // namespace imq::quotes
