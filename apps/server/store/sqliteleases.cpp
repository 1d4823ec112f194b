#include "apps/server/store/sqliteleases.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "apps/server/store/sqlitedb.h"

namespace imq::store::detail {

namespace {

// The file itself, whatever name it goes by: its device and inode.
std::string fileIdentity(const struct stat& st) {
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

}  // namespace

std::shared_ptr<SqliteTableLeases> sqliteTableLeases(const std::string& path,
                                                     const std::string& table) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<SqliteTableLeases>> tables;
  // Sessions that opened the file under other names (a link, a relative path) meet on one record.
  std::string key;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    key = fileIdentity(st);
  } else {
    std::error_code error;
    key = std::filesystem::weakly_canonical(path, error).string();
    if (error) key = path;
  }
  key += '\n' + table;
  const std::lock_guard lock(mutex);
  std::shared_ptr<SqliteTableLeases> leases = tables[key].lock();
  if (!leases) {
    leases = std::make_shared<SqliteTableLeases>();
    tables[key] = leases;
  }
  return leases;
}

namespace {

constexpr off_t kReserveBytes = 1 << 20;
constexpr off_t kLeastReserveBytes = 64 << 10;

std::mutex reservesMutex;
std::map<std::string, std::weak_ptr<SqliteReserve>> reserves;  // by the store file's identity

class SqliteClaim final : public StoreClaim {
 public:
  SqliteClaim(int fd, std::shared_ptr<SqliteReserve> reserve)
      : fd_(fd), reserve_(std::move(reserve)) {}
  ~SqliteClaim() override { ::close(fd_); }  // closing drops the lock

 private:
  int fd_;
  std::shared_ptr<SqliteReserve> reserve_;
};

// The process that holds a flock on the file st names, as the system's lock table shows it
// (/proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234567 0 EOF"); 0 when it is not found.
long holderOf(const struct stat& st) {
  std::ifstream locks("/proc/locks");
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, where;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;  // a lock that waits for this one
    fields >> advisory >> mode >> pid >> where;
    if (kind == "FLOCK" && mode == "WRITE" && where == file) return std::atol(pid.c_str());
  }
  return 0;
}

}  // namespace

std::unique_ptr<StoreClaim> claimSqliteStore(const std::string& path) {
  checkStorePath(path);
  // The database file itself, created empty when missing (SQLite takes an empty file for a new
  // store): a lock on it is a lock on the file under every name it has.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    throw StoreError("cannot open the quote store " + path +
                     " to claim it: " + std::strerror(errno));
  // A lock of its own (flock), apart from SQLite's record locks on the same file: on a local
  // file system neither sees the other.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    struct stat st {};
    const long holder = ::fstat(fd, &st) == 0 ? holderOf(st) : 0;
    ::close(fd);
    if (lockError == EWOULDBLOCK)
      throw StoreError("the quote store " + path + " is served by another imq-server already" +
                       (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                       "; a SQLite store is served by one server at a time, which keeps its "
                       "imports one at a time (use PostgreSQL for several servers)");
    throw StoreError("cannot lock the quote store " + path +
                     " to claim it: " + std::strerror(lockError));
  }
  auto reserve = std::make_shared<SqliteReserve>(path);
  reserve->restore();
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    const std::lock_guard lock(reservesMutex);
    reserves[fileIdentity(st)] = reserve;
  }
  return std::make_unique<SqliteClaim>(fd, std::move(reserve));
}

SqliteReserve::SqliteReserve(std::string storePath) : path_(std::move(storePath) + "-reserve") {}

SqliteReserve::~SqliteReserve() {
  const std::lock_guard lock(mutex_);
  if (held_) ::unlink(path_.c_str());
}

bool SqliteReserve::release() {
  const std::lock_guard lock(mutex_);
  if (!held_) return false;
  held_ = false;
  return ::unlink(path_.c_str()) == 0;
}

void SqliteReserve::restore() noexcept {
  const std::lock_guard lock(mutex_);
  if (held_) return;
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // Blocks of the disk's own (a sparse file would give nothing back).
  for (off_t size = kReserveBytes; size >= kLeastReserveBytes && !held_; size /= 2)
    held_ = ::posix_fallocate(fd, 0, size) == 0 && ::ftruncate(fd, size) == 0;
  ::close(fd);
  if (!held_) ::unlink(path_.c_str());
}

std::shared_ptr<SqliteReserve> sqliteReserve(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  const std::lock_guard lock(reservesMutex);
  const auto it = reserves.find(fileIdentity(st));
  return it == reserves.end() ? nullptr : it->second.lock();
}

}  // namespace imq::store::detail
