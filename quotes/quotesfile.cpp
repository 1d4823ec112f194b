#include "quotes/quotesfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/core/errors.h"

namespace imq::quotes {

namespace {

// First CR or LF in [p, e), or e. Two memchr passes beat one byte loop by far.
const char* FindLineEnd(const char* p, const char* e) {
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
  const char* stop = lf ? static_cast<const char*>(lf) : e;
  const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
  return cr ? static_cast<const char*>(cr) : stop;
}

}  // namespace

QuotesFile::QuotesFile(std::string path) : path_(std::move(path)) {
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
  block_ = std::make_unique<char[]>(kBlockSize);
}

QuotesFile::~QuotesFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool QuotesFile::fill() {
  if (fileEnd_ || fd_ < 0) return false;
  ssize_t n;
  do {
    n = ::read(fd_, block_.get(), kBlockSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw EInOutError(errno, path_, "reading");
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
      if (block_[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    return false;
  }
}

bool QuotesFile::readLine(std::string_view& line) {
  if (atEnd()) {
    line = {};
    return false;
  }
  bool spilled = false;
  spill_.clear();
  for (;;) {
    const char* p = block_.get() + begin_;
    const char* e = block_.get() + end_;
    const char* stop = FindLineEnd(p, e);
    if (stop != e) {
      if (spilled) {
        spill_.append(p, stop);
        line = spill_;
      } else {
        line = std::string_view(p, static_cast<std::size_t>(stop - p));
      }
      begin_ = static_cast<std::size_t>(stop - block_.get()) + 1;
      if (*stop == '\r') {
        if (begin_ < end_)
          begin_ += block_[begin_] == '\n' ? 1 : 0;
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
  block_.reset();
  begin_ = end_ = 0;
  if (::close(fd) != 0 && errno != EINTR) throw EInOutError(errno, path_, "closing");
}

}  // namespace imq::quotes
