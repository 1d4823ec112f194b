#include "quotes/quotesfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_STATIC_LINKING_ONLY  // XXH3_state_t held in place
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/errors.h"
#include "base/translate.h"
#include "quotes/lineends.h"
#include "quotes/zipmemberstream.h"

namespace imq::quotes {

namespace {

// A ZIP archive begins with a local file header, or, when it holds nothing, with the end of
// its central directory. A quotes file begins with its header line ("00").
bool StartsLikeAZip(int fd) {
  char head[4];
  ssize_t n;
  do {
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof head)) return false;  // a read failure shows on reading
  return std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "PK\x05\x06", 4) == 0;
}

}  // namespace

ELineTooLong::ELineTooLong(std::string path, std::int64_t lineNumber)
    : EInOutError(EInOutError::withText(
          EFBIG, path,
          trArg("QuotesFile",
                "A linha %1 do arquivo '%2' tem mais de %3 caracteres; as linhas de um arquivo de "
                "cotações têm 245.",
                {std::to_string(lineNumber), path, std::to_string(QuotesFile::kMaxLineLength)}))),
      lineNumber_(lineNumber) {}

ELineTooLong::~ELineTooLong() = default;

struct QuotesFile::DigestState {
  XXH3_state_t state;
};

QuotesFile::QuotesFile(std::string path)
    : path_(std::move(path)), digest_(std::make_unique<DigestState>()) {
  XXH3_64bits_reset(&digest_->state);
  if (path_.find('\0') != std::string::npos) throw EInOutError(ENOENT, path_, "opening");
  int fd;
  do {
    fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EInOutError(errno, path_, "opening");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int code = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw EInOutError(code, path_, "opening");
  }
  fd_ = fd;
  if (StartsLikeAZip(fd_)) {
    try {
      zip_ = std::make_unique<ZipMemberStream>(fd_, path_, kBlockSize);
    } catch (...) {
      ::close(fd_);
      fd_ = -1;
      throw;
    }
  } else {
    block_ = std::make_unique<char[]>(kBlockSize);
    data_ = block_.get();
  }
}

QuotesFile::~QuotesFile() {
  zip_.reset();  // its thread reads the file
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t QuotesFile::digest() const {
  return XXH3_64bits_digest(&digest_->state);
}

std::string QuotesFile::memberName() const {
  return zip_ ? zip_->memberName() : std::string();
}

bool QuotesFile::fill() {
  if (fileEnd_ || fd_ < 0) return false;
  if (zip_) {
    const std::string_view bytes = zip_->next();
    XXH3_64bits_update(&digest_->state, bytes.data(), bytes.size());
    data_ = bytes.data();
    begin_ = 0;
    end_ = bytes.size();
    if (bytes.empty()) fileEnd_ = true;
    return !bytes.empty();
  }
  ssize_t n;
  do {
    n = ::read(fd_, block_.get(), kBlockSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw EInOutError(errno, path_, "reading");
  XXH3_64bits_update(&digest_->state, block_.get(), static_cast<std::size_t>(n));
  begin_ = 0;
  end_ = static_cast<std::size_t>(n);
  if (n == 0) fileEnd_ = true;
  return n > 0;
}

bool QuotesFile::atEnd() {
  for (;;) {
    if (begin_ == end_ && !fill()) return true;
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (data_[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    return false;
  }
}

bool QuotesFile::readLine(std::string_view& line) {
  if (tooLong_) throw ELineTooLong(path_, lineNumber_ + 1);
  if (atEnd()) {
    line = {};
    return false;
  }
  bool spilled = false;
  spill_.clear();
  for (;;) {
    const char* p = data_ + begin_;
    const char* e = data_ + end_;
    const char* stop = FindLineEnd(p, e);
    // No more than the longest line is ever held: past it the line is refused.
    if (spill_.size() + static_cast<std::size_t>(stop - p) > kMaxLineLength) {
      tooLong_ = true;
      spill_.clear();
      spill_.shrink_to_fit();
      throw ELineTooLong(path_, lineNumber_ + 1);
    }
    if (stop != e) {
      if (spilled) {
        spill_.append(p, stop);
        line = spill_;
      } else {
        line = std::string_view(p, static_cast<std::size_t>(stop - p));
      }
      begin_ = static_cast<std::size_t>(stop - data_) + 1;
      if (*stop == '\r') {
        if (begin_ < end_)
          begin_ += data_[begin_] == '\n' ? 1 : 0;
        else
          skipLineFeed_ = true;  // decided when the next block is read
      }
      ++lineNumber_;
      return true;
    }
    spill_.append(p, e);
    spilled = true;
    begin_ = end_;
    if (!fill()) {  // last line, without a line end
      line = spill_;
      ++lineNumber_;
      return true;
    }
  }
}

bool QuotesFile::readChunk(LineChunk& chunk, std::size_t size) {
  if (size == 0) size = 1;
  const std::size_t capacity = size + kMaxLineLength + 2;
  if (chunk.capacity < capacity) {
    chunk.bytes = std::make_unique_for_overwrite<char[]>(capacity);
    chunk.capacity = capacity;
  }
  chunk.size = 0;
  chunk.lineTooLongAfter = false;
  if (tooLong_ || fd_ < 0) return false;
  char* const b = chunk.bytes.get();
  std::memcpy(b, carry_.data(), carry_.size());
  chunk.size = carry_.size();
  carry_.clear();

  std::size_t target = size;
  for (;;) {
    bool end = false;
    while (chunk.size < target && !end) {
      if (zip_) {  // the archive's blocks, copied
        if (begin_ == end_ && !fill()) {
          end = true;
          break;
        }
        const std::size_t n = std::min(end_ - begin_, target - chunk.size);
        std::memcpy(b + chunk.size, data_ + begin_, n);
        begin_ += n;
        chunk.size += n;
        continue;
      }
      ssize_t n;  // a plain file is read straight into the chunk
      do {
        n = ::read(fd_, b + chunk.size, target - chunk.size);
      } while (n < 0 && errno == EINTR);
      if (n < 0) throw EInOutError(errno, path_, "reading");
      XXH3_64bits_update(&digest_->state, b + chunk.size, static_cast<std::size_t>(n));
      chunk.size += static_cast<std::size_t>(n);
      if (n == 0) end = fileEnd_ = true;
    }
    if (end) return chunk.size > 0;  // the last lines, the last one perhaps without its end

    // Cut after the last line end that surely is one: a CR in the last byte may be the first
    // half of a CR LF pair.
    std::size_t cut = 0;
    if (const void* lf = ::memrchr(b, '\n', chunk.size))
      cut = static_cast<std::size_t>(static_cast<const char*>(lf) - b) + 1;
    if (chunk.size - cut >= 2)
      if (const void* cr = ::memrchr(b + cut, '\r', chunk.size - cut - 1))
        cut = static_cast<std::size_t>(static_cast<const char*>(cr) - b) + 1;
    // What stands after the cut is the start of the next line (a CR there ends it).
    const std::size_t partial = chunk.size - cut - (b[chunk.size - 1] == '\r' ? 1 : 0);
    if (partial > kMaxLineLength) {
      tooLong_ = true;
      chunk.size = cut;
      chunk.lineTooLongAfter = true;
      return true;
    }
    if (cut > 0) {
      carry_.assign(b + cut, chunk.size - cut);
      chunk.size = cut;
      return true;
    }
    target = chunk.size + (kMaxLineLength + 1 - partial);  // one line so far: read on
  }
}

void QuotesFile::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  zip_.reset();
  block_.reset();
  data_ = nullptr;
  begin_ = end_ = 0;
  if (::close(fd) != 0 && errno != EINTR) throw EInOutError(errno, path_, "closing");
}

}  // namespace imq::quotes
