/*
 * Reads a token file in one go: takes at most 64 KiB, looks at the permissions, strips the white
 * space around the text and returns the rest, or throws ETokenFile. Permissions that are too wide
 * only add a warning to the result; the token is returned all the same.
 */
#include "base/tokenfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace imq {

namespace {

std::string englishText(ETokenFile::Problem problem, const std::string& path, int errorCode) {
  if (problem == ETokenFile::Problem::Empty)
    return "the access token file " + path + " holds no token";
  return "cannot read the access token file " + path + ": " + std::strerror(errorCode);
}

// A fixed set, so the result does not depend on the locale as isspace does.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

ETokenFile::ETokenFile(Problem problem, std::string path, int errorCode)
    : Exception(englishText(problem, path, errorCode)),
      problem_(problem),
      path_(std::move(path)),
      errorCode_(errorCode) {}

ETokenFile::~ETokenFile() = default;

TokenFile ReadTokenFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ETokenFile(ETokenFile::Problem::Unreadable, path, errno);
  // A token is a line of text; anything much longer is not a token file.
  std::string text(64 * 1024, '\0');
  std::size_t size = 0;
  // read may return less than was asked for, so it is repeated until the end of the file (0) or a
  // full buffer.
  while (size < text.size()) {
    const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, as close may overwrite errno.
      const int code = errno;
      ::close(fd);
      throw ETokenFile(ETokenFile::Problem::Unreadable, path, code);
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  // Asked of the open descriptor, so the mode is that of the file just read even if the path names
  // another by now.
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  ::close(fd);
  text.resize(size);
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  if (begin == end) throw ETokenFile(ETokenFile::Problem::Empty, path, 0);

  TokenFile out{text.substr(begin, end - begin), false, {}};
  // Mode 0640 or 0604 sets the warning, 0600 does not; when fstat failed nothing is said.
  if (statted && (st.st_mode & (S_IRGRP | S_IROTH))) {
    out.othersMayRead = true;
    out.warning = "the access token file " + path +
                  " can be read by other users; make it readable by its owner only "
                  "(chmod 600 " +
                  path + ")";
  }
  return out;
}

}  // namespace imq
