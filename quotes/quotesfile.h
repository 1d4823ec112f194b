#pragma once
// Sequential reader of a quotes file: opens a named file and hands out its lines one at a
// time, whole and without their line end.
//
// A line holds at most kMaxLineLength bytes (the exchange's records have 245): reading a longer
// one raises ELineTooLong naming its line, after at most that many bytes of it were held, so a
// file without line ends (a sparse file of gigabytes, an archive that inflates to them) costs
// no more memory than any other.
//
// A line ends at a carriage return followed by a line feed (the exchange's form), at a line
// feed alone, or at a carriage return alone. The last line counts even without a line end; an
// empty file has no lines; two line ends in a row give an empty line. Bytes are taken as they
// are (code page 1252, no conversion, no trimming).
//
// The exchange also ships its files as ZIP archives holding the one text file. A file that
// starts with a ZIP signature (a local file header, or the end record of an empty archive) is
// read as one, whatever its name: the lines are those of its one member, decompressed as they
// are read (no temporary file), with the same line semantics as a plain file. Folder entries
// of the archive are passed over.
//
// The file is read in large blocks; only the current block (an archive: a few blocks, see
// ZipMemberStream) and, when a line crosses a block boundary, the current line are held, so
// memory does not grow with the file.
// Opening, reading and closing failures raise EInOutError with the system's error code and
// the path. An archive that holds no member or more than one (EINVAL), whose member is
// encrypted (EACCES) or damaged (a bad CRC, truncated data: EIO or the system's code) raises
// EInOutError with a text naming the archive; a damaged member is found when it is read, at
// the latest at its end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace imq::quotes {

class ZipMemberStream;

// A line longer than QuotesFile::kMaxLineLength: the file is not a quotes file. what() names
// the file and the line; the reader cannot go on past it.
class IMQ_EXPORT ELineTooLong : public EInOutError {
 public:
  ELineTooLong(std::string path, std::int64_t lineNumber);
  ~ELineTooLong() override;
  std::int64_t lineNumber() const { return lineNumber_; }

 private:
  std::int64_t lineNumber_;
};

class QuotesFile {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;
  // The layout's 245 bytes with generous room for whatever a producer may append.
  static constexpr std::size_t kMaxLineLength = 64 * 1024;
  static_assert(kMaxLineLength < kBlockSize);

  // Opens the file for reading. A folder, a missing file or a path holding a NUL byte fails;
  // so does an archive that does not hold exactly one readable member.
  explicit QuotesFile(std::string path);
  // Closes a file still open; a failure to close is not reported here (call close()).
  ~QuotesFile();
  QuotesFile(const QuotesFile&) = delete;
  QuotesFile& operator=(const QuotesFile&) = delete;

  // True when no line is left. May read the next block.
  bool atEnd();
  // The next line without its line end, or false at the end. The view stays valid until the
  // next call of readLine() or atEnd(). A line longer than kMaxLineLength raises ELineTooLong,
  // and so does every later call.
  bool readLine(std::string_view& line);
  // Closes the file; an already closed file is left alone.
  void close();

  // Whole lines in bulk, in a buffer of their own, for a reader that cuts them itself (the
  // check pass on several threads).
  struct LineChunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0, capacity = 0;
    // The line after these is longer than kMaxLineLength: no chunk follows.
    bool lineTooLongAfter = false;
    std::string_view view() const { return {bytes.get(), size}; }
  };
  // Fills chunk with the next whole lines, each with its line end (the file's last line may
  // lack one): at least `size` bytes of them unless the file ends first, and never a line end
  // cut in two. False at the end, with nothing left to tell. Only the line after the chunk is
  // measured here (whoever cuts the chunk applies kMaxLineLength to the lines in it), so a chunk
  // holds at most size + kMaxLineLength bytes. A file is read by readLine() or readChunk(),
  // not both.
  bool readChunk(LineChunk& chunk, std::size_t size);

  bool isOpen() const { return fd_ >= 0; }
  // A digest (XXH3, 64 bits) of every byte read so far, of the member's text for an archive:
  // two readers that read a file to its end got the same bytes when their digests agree.
  std::uint64_t digest() const;
  const std::string& path() const { return path_; }
  // Number of the line last handed out (1 for the first line), 0 before the first.
  std::int64_t lineNumber() const { return lineNumber_; }
  // True when the file is a ZIP archive; memberName() is then the name of the member read.
  bool isArchive() const { return zip_ != nullptr; }
  std::string memberName() const;

 private:
  bool fill();  // next block into view; false at the end of the file

  std::string path_;
  int fd_ = -1;
  std::unique_ptr<ZipMemberStream> zip_;
  std::unique_ptr<char[]> block_;    // the read buffer of a plain file
  const char* data_ = nullptr;       // the current block: block_, or the archive stream's
  std::size_t begin_ = 0, end_ = 0;  // unread bytes of the block
  bool fileEnd_ = false;
  bool skipLineFeed_ = false;  // the last line ended at a CR whose LF may begin the next block
  std::string spill_;          // the current line when it crosses a block boundary
  std::string carry_;          // readChunk(): the start of the line after the last chunk
  std::int64_t lineNumber_ = 0;
  bool tooLong_ = false;  // the line after lineNumber_ was longer than kMaxLineLength
  struct DigestState;
  std::unique_ptr<DigestState> digest_;
};

}  // namespace imq::quotes
