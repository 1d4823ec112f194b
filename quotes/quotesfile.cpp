#include "quotes/quotesfile.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/core/errors.h"
#include "host/core/translate.h"

namespace imq::quotes {

namespace {

constexpr const char* kContext = "QuotesFile";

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

bool IsFolderEntry(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFDIR;
}

std::string EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return name ? name : "";
}

}  // namespace

void QuotesFile::ArchiveFree::operator()(struct archive* a) const {
  archive_read_free(a);
}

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
  if (StartsLikeAZip(fd_)) {
    try {
      openArchive();
    } catch (...) {
      archive_.reset();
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
  archive_.reset();
  if (fd_ >= 0) ::close(fd_);
}

QuotesFile::ArchivePtr QuotesFile::newArchiveReader() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) throw EInOutError(errno, path_, "reading");
  ArchivePtr a(archive_read_new());
  if (!a) throw EInOutError(ENOMEM, path_, "opening");
  archive_read_support_format_zip(a.get());
  // The reader seeks to the central directory of a regular file, so it learns the members
  // without decompressing them.
  if (archive_read_open_fd(a.get(), fd_, kBlockSize) != ARCHIVE_OK) throwDamaged(a.get());
  return a;
}

void QuotesFile::openArchive() {
  // First the members are counted (their data is skipped, not decompressed), then a fresh
  // reader stops at the one member and streams it.
  int members = 0;
  {
    ArchivePtr a = newArchiveReader();
    archive_entry* entry = nullptr;
    for (;;) {
      const int r = archive_read_next_header(a.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) throwDamaged(a.get());  // a warning is a name it could not convert
      if (IsFolderEntry(entry)) continue;
      if (++members == 1) memberName_ = EntryName(entry);
    }
  }
  if (members == 0)
    throw EInOutError::withText(
        EINVAL, path_, trArg(kContext, "O arquivo ZIP '%1' não contém nenhum arquivo.", {path_}));
  if (members > 1)
    throw EInOutError::withText(
        EINVAL, path_,
        trArg(kContext,
              "O arquivo ZIP '%1' contém %2 arquivos; ele deve conter somente o arquivo de "
              "cotações.",
              {path_, std::to_string(members)}));

  archive_ = newArchiveReader();
  archive_entry* entry = nullptr;
  int r;
  do {
    r = archive_read_next_header(archive_.get(), &entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) throwDamaged(archive_.get());
  } while (IsFolderEntry(entry));
  if (archive_entry_is_encrypted(entry))
    throw EInOutError::withText(
        EACCES, path_,
        trArg(kContext, "O arquivo '%2' do ZIP '%1' está protegido por senha e não pode ser lido.",
              {path_, memberName_}));
}

void QuotesFile::throwDamaged(struct archive* a, const char* why) const {
  // The reader's own codes for a bad format or a misuse say no more than EIO here.
  const int readerCode = a ? archive_errno(a) : 0;
  const int code =
      readerCode > 0 && readerCode != EILSEQ && readerCode != EINVAL ? readerCode : EIO;
  if (a) why = archive_error_string(a);
  throw EInOutError::withText(
      code, path_,
      trArg(kContext, "O arquivo ZIP '%1' está danificado ou incompleto: %2",
            {path_, why ? why : std::strerror(code)}));
}

bool QuotesFile::fillFromArchive() {
  for (;;) {
    const void* buffer = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(archive_.get(), &buffer, &size, &offset);
    if (r == ARCHIVE_EOF) {
      fileEnd_ = true;
      return false;
    }
    // A bad CRC or a wrong size comes as a warning with the member's last block.
    if (r != ARCHIVE_OK) throwDamaged(archive_.get());
    if (offset != memberBytes_) throwDamaged(nullptr, "a gap in the member's data");
    if (size == 0) continue;
    memberBytes_ += static_cast<std::int64_t>(size);
    data_ = static_cast<const char*>(buffer);
    begin_ = 0;
    end_ = size;
    return true;
  }
}

bool QuotesFile::fill() {
  if (fileEnd_ || fd_ < 0) return false;
  if (archive_) return fillFromArchive();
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
      if (data_[begin_] == '\n') {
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
    const char* p = data_ + begin_;
    const char* e = data_ + end_;
    const char* stop = FindLineEnd(p, e);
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
  archive_.reset();
  block_.reset();
  data_ = nullptr;
  begin_ = end_ = 0;
  if (::close(fd) != 0 && errno != EINTR) throw EInOutError(errno, path_, "closing");
}

}  // namespace imq::quotes
