#include "apps/server/store/sqliteleases.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace imq::store::detail {

std::shared_ptr<SqliteTableLeases> sqliteTableLeases(const std::string& path,
                                                     const std::string& table) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<SqliteTableLeases>> tables;
  std::error_code error;
  std::string key = std::filesystem::weakly_canonical(path, error).string();
  if (error) key = path;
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

class SqliteClaim final : public StoreClaim {
 public:
  explicit SqliteClaim(int fd) : fd_(fd) {}
  ~SqliteClaim() override { ::close(fd_); }  // closing drops the lock

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<StoreClaim> claimSqliteStore(const std::string& path) {
  const std::string lockPath = path + ".lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    throw StoreError("cannot open " + lockPath + " to claim the quote store " + path + ": " +
                     std::strerror(errno));
  // A lock of its own (flock), apart from SQLite's record locks on the store itself.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    char pid[32] = {};
    const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
    ::close(fd);
    std::string holder = n > 0 ? std::string(pid, static_cast<std::size_t>(n)) : std::string();
    holder.erase(holder.find_last_not_of("\n ") + 1);
    if (lockError == EWOULDBLOCK)
      throw StoreError("the quote store " + path + " is served by another imq-server already" +
                       (holder.empty() ? std::string() : " (process " + holder + ")") +
                       "; a SQLite store is served by one server at a time, which keeps its "
                       "imports one at a time (use PostgreSQL for several servers)");
    throw StoreError("cannot lock " + lockPath + " to claim the quote store " + path + ": " +
                     std::strerror(lockError));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const int writeError = errno;
    ::close(fd);
    throw StoreError("cannot write " + lockPath + " to claim the quote store " + path + ": " +
                     std::strerror(writeError));
  }
  return std::make_unique<SqliteClaim>(fd);
}

}  // namespace imq::store::detail
