#pragma once
// The one member of a ZIP archive, decompressed on a thread of its own a few blocks ahead of
// its reader, so that inflating the exchange's archive overlaps with the work done on its lines.
// Measured here on a yearly file (bench/zip_bench): reading the text's lines 0.3-0.4 s,
// inflating the archive ~1.6 s through libarchive's zlib; aggregating 2.5 s from the text, and
// with the inflating on its own thread 2.9 s from the archive (on the reader's thread it was
// 3.8 s). A deflated member (the exchange's) is inflated by igzip instead (DeflatedMember),
// libarchive reading the archive's structure; other methods go through libarchive.
//
// Opening checks the archive's members first: folder entries are passed over; an archive with
// no member or more than one (EINVAL) or whose member is encrypted (EACCES) raises EInOutError
// naming the archive, and so does one whose directory cannot be read (EIO). A failure met while
// decompressing (a bad CRC, truncated data) is raised by next() after the blocks read before it.
//
// Memory: kBlocks blocks of kBlockSize bytes and the decompressor's own buffers, whatever the
// size of the member.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct archive;

namespace imq::quotes {

class DeflatedMember;

class ZipMemberStream {
 public:
  static constexpr std::size_t kBlocks = 3;

  // Reads the archive on fd (an open regular file, left open) from its start.
  ZipMemberStream(int fd, std::string path, std::size_t blockSize);
  // Stops the decompression, if still going, and waits for its thread.
  ~ZipMemberStream();
  ZipMemberStream(const ZipMemberStream&) = delete;
  ZipMemberStream& operator=(const ZipMemberStream&) = delete;

  const std::string& memberName() const { return memberName_; }

  // The member's next bytes, at most blockSize of them, or an empty view at its end. The view
  // stays valid until the next call.
  std::string_view next();

 private:
  struct ArchiveFree {
    void operator()(struct archive* a) const;
  };
  using ArchivePtr = std::unique_ptr<struct archive, ArchiveFree>;
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };

  ArchivePtr newReader();
  void inflate();  // the thread: fills free blocks until the end, a failure or a stop
  // Fills one block and hands it to the reader; true at the end of the member or a failure.
  // Without a thread (none could be started) the reader calls it itself.
  bool fill(Block& block);
  [[noreturn]] void throwDamaged(int code, const std::string& why) const;

  int fd_;
  std::string path_;
  std::size_t blockSize_;
  std::string memberName_;
  ArchivePtr archive_;  // used by the thread only once it runs
  // A deflated member, inflated by igzip rather than through archive_; null for other methods.
  std::unique_ptr<DeflatedMember> deflated_;

  std::vector<Block> blocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block*> free_, ready_;  // guarded by mutex_, as are the fields below
  Block* current_ = nullptr;         // the block the reader holds
  bool ended_ = false;               // the thread is done: at the end of the member or failed
  bool stopping_ = false;
  int failureCode_ = 0;        // set when the decompression failed
  std::exception_ptr failed_;  // what the thread met beside a damaged archive (no memory)
  std::string failure_;
  std::thread thread_;
};

}  // namespace imq::quotes
