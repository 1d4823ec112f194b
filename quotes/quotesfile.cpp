#include "quotes/quotesfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_STATIC_LINKING_ONLY  // XXH3_state_t held in place
#include <xxhash.h>

#include <cerrno>
#include <cstring>

#include "base/errors.h"
#include "base/translate.h"
#include "quotes/zipmemberstream.h"

namespace imq::quotes {

namespace {

// First CR or LF in [p, e), or e. Two memchr passes beat one byte loop by far.
const char* FindLineEnd(const char* p, const char* e) {
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
  const char* stop = lf ? static_cast<const char*>(lf) : e;
  const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
  return cr ? static_cast<const char*>(cr) : stop;
}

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
