#include "quotes/zipmemberstream.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/codepage.h"
#include "base/debuglog.h"
#include "base/errors.h"
#include "base/translate.h"
#include "quotes/deflatedmember.h"

namespace imq::quotes {

namespace {

bool IsFolderEntry(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFDIR;
}

std::string EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return name ? name : "";
}

// The reader's error code when it is the system's; its own codes for a bad format or a misuse
// say no more than EIO here.
int FailureCode(struct archive* a) {
  const int code = archive_errno(a);
  return code > 0 && code != EILSEQ && code != EINVAL ? code : EIO;
}

std::string FailureText(struct archive* a) {
  const char* why = archive_error_string(a);
  return why ? why : std::strerror(FailureCode(a));
}

}  // namespace

void ZipMemberStream::ArchiveFree::operator()(struct archive* a) const {
  archive_read_free(a);
}

ZipMemberStream::ZipMemberStream(int fd, std::string path, std::size_t blockSize)
    : fd_(fd), path_(std::move(path)), blockSize_(blockSize) {
  // First the members are counted (the reader seeks to the archive's central directory and
  // skips their data without decompressing it), then a fresh reader stops at the one member.
  int members = 0;
  {
    ArchivePtr a = newReader();
    archive_entry* entry = nullptr;
    for (;;) {
      const int r = archive_read_next_header(a.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) throwDamaged(FailureCode(a.get()), FailureText(a.get()));
      // (a warning here is a member name the reader could not convert; the name is not used)
      if (IsFolderEntry(entry)) continue;
      if (++members == 1) memberName_ = EntryName(entry);
    }
  }
  if (members == 0)
    throw EInOutError::withText(EINVAL, path_,
                                trArg("QuotesFile", "O arquivo ZIP '%1' não contém nenhum arquivo.",
                                      {utf8ToCp1252(path_)}));
  if (members > 1)
    throw EInOutError::withText(
        EINVAL, path_,
        trArg("QuotesFile",
              "O arquivo ZIP '%1' contém %2 arquivos; ele deve conter somente o arquivo de "
              "cotações.",
              {utf8ToCp1252(path_), std::to_string(members)}));

  archive_ = newReader();
  archive_entry* entry = nullptr;
  do {
    const int r = archive_read_next_header(archive_.get(), &entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN)
      throwDamaged(FailureCode(archive_.get()), FailureText(archive_.get()));
  } while (IsFolderEntry(entry));
  if (archive_entry_is_encrypted(entry))
    throw EInOutError::withText(
        EACCES, path_,
        trArg("QuotesFile",
              "O arquivo '%2' do ZIP '%1' está protegido por senha e não pode ser lido.",
              {utf8ToCp1252(path_), utf8ToCp1252(memberName_)}));

  try {
    deflated_ = DeflatedMember::open(
        fd_, EntryName(entry), archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1);
  } catch (const DeflatedMember::Damage& d) {
    throwDamaged(d.code, d.why);
  }

  blocks_.resize(kBlocks);
  for (Block& b : blocks_) {
    b.bytes = std::make_unique<char[]>(blockSize_);
    free_.push_back(&b);
  }
  try {
    thread_ = std::thread([this] { inflate(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process limit): next() inflates each block itself.
  }
}

ZipMemberStream::~ZipMemberStream() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

ZipMemberStream::ArchivePtr ZipMemberStream::newReader() {
  if (::lseek(fd_, 0, SEEK_SET) < 0) throw EInOutError(errno, path_, "reading");
  ArchivePtr a(archive_read_new());
  if (!a) throw EInOutError(ENOMEM, path_, "opening");
  archive_read_support_format_zip(a.get());
  if (archive_read_open_fd(a.get(), fd_, blockSize_) != ARCHIVE_OK)
    throwDamaged(FailureCode(a.get()), FailureText(a.get()));
  return a;
}

void ZipMemberStream::inflate() {
  for (;;) {
    Block* block;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
      if (stopping_) return;
      block = free_.front();
      free_.pop_front();
    }
    bool end;
    try {
      end = fill(*block);
    } catch (...) {
      // What the reader is told at its next block, as if it had inflated it itself.
      std::lock_guard lock(mutex_);
      free_.push_back(block);
      failed_ = std::current_exception();
      ended_ = true;
      end = true;
    }
    changed_.notify_all();
    if (end) return;
  }
}

bool ZipMemberStream::fill(Block& blockRef) {
  Block* block = &blockRef;
  // Blocks are filled whole, so the reader is woken once a block, not once a chunk.
  std::size_t size = 0;
  bool end = false;
  int failureCode = 0;
  std::string failure;
  while (deflated_ && size < blockSize_) {
    try {
      const std::size_t n = deflated_->read(block->bytes.get() + size, blockSize_ - size);
      if (n == 0) {
        end = true;
        break;
      }
      size += n;
    } catch (const DeflatedMember::Damage& d) {
      failureCode = d.code;
      failure = d.why;
      end = true;
      break;
    }
  }
  while (!deflated_ && size < blockSize_) {
    // A bad CRC or a wrong size comes as a warning with the member's last bytes.
    const la_ssize_t n =
        archive_read_data(archive_.get(), block->bytes.get() + size, blockSize_ - size);
    if (n == 0) {
      end = true;
      break;
    }
    if (n < 0) {
      failureCode = FailureCode(archive_.get());
      failure = FailureText(archive_.get());
      end = true;
      break;
    }
    size += static_cast<std::size_t>(n);
  }
  {
    std::lock_guard lock(mutex_);
    block->size = size;
    (size > 0 ? ready_ : free_).push_back(block);
    if (end) {
      ended_ = true;
      failureCode_ = failureCode;
      failure_ = std::move(failure);
    }
  }
  return end;
}

std::string_view ZipMemberStream::next() {
  std::unique_lock lock(mutex_);
  if (current_) {
    free_.push_back(current_);
    current_ = nullptr;
    changed_.notify_all();
  }
  if (!thread_.joinable() && ready_.empty() && !ended_) {
    Block* block = free_.front();
    free_.pop_front();
    lock.unlock();
    fill(*block);
    lock.lock();
  }
  changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
  if (!ready_.empty()) {
    current_ = ready_.front();
    ready_.pop_front();
    return {current_->bytes.get(), current_->size};
  }
  if (failed_) std::rethrow_exception(failed_);
  if (failureCode_ != 0) throwDamaged(failureCode_, failure_);
  return {};
}

void ZipMemberStream::throwDamaged(int code, const std::string& why) const {
  // The reader's own words (libarchive's, or the inflater's) are for the debug log; the user
  // reads what they come to.
  LogDebug("IMQ52800: the ZIP file '" + utf8ToCp1252(path_) + "': " + utf8ToCp1252(why));
  const std::string path = utf8ToCp1252(path_);
  if (code != EIO) throw EInOutError(code, path_, "reading");  // the system's failure
  std::string lower = why;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("truncated") != std::string::npos || lower.find("premature") != std::string::npos)
    throw EInOutError::withText(
        code, path_,
        trArg("QuotesFile",
              "O arquivo ZIP '%1' está incompleto: ele termina antes do fim dos seus dados.",
              {path}));
  if (lower.find("crc") != std::string::npos)
    throw EInOutError::withText(
        code, path_,
        trArg("QuotesFile",
              "O arquivo ZIP '%1' está danificado: os seus dados não conferem com a soma de "
              "verificação (CRC) que ele guarda.",
              {path}));
  throw EInOutError::withText(
      code, path_,
      trArg("QuotesFile",
            "O arquivo ZIP '%1' está danificado ou incompleto: os seus dados não puderam ser lidos "
            "como um ZIP.",
            {path}));
}

}  // namespace imq::quotes
