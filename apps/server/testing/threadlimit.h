#pragma once
// A program run with a limit on its threads, as the system sets one (a per-user process limit,
// RLIMIT_NPROC, as "ulimit -u" does): under a user id of its own that no account and no other
// process has, since the limit counts every task of the user, and which is not root, whom the
// limit does not bind. Needs root to take that user id, and setpriv and prlimit (util-linux).

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace imq::testing {

class ThreadLimit {
 public:
  // Finds the user id, and whether the limit holds here (a probe that may not fork under a
  // limit of one task); unavailable() says why not.
  ThreadLimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's own threads and tasks (its leak checker, its background thread) would
    // count against the limit.
    why_ = "built with a sanitizer, whose own threads count against the limit";
    return;
#endif
    if (::geteuid() != 0) {
      why_ = "the tests do not run as root, which may take another user id";
      return;
    }
    for (const char* tool : {"/usr/bin/setpriv", "/usr/bin/prlimit"})
      if (::access(tool, X_OK) != 0) {
        why_ = std::string(tool) + " is missing";
        return;
      }
    for (uid_t uid = 61000 + static_cast<uid_t>(::getpid() % 3000); uid < 65000; ++uid)
      if (!::getpwuid(uid) && !hasProcesses(uid)) {
        uid_ = uid;
        break;
      }
    if (uid_ == 0) {
      why_ = "no free user id";
      return;
    }
    const std::string probe = command(1, {"/bin/sh", "-c", "'true & wait'"}) + " 2>/dev/null";
    if (std::system(probe.c_str()) == 0) why_ = "the process limit does not hold on this machine";
  }

  const std::string& unavailable() const {
    return why_;
  }
  uid_t uid() const {
    return uid_;
  }

  // The command line (for a shell) that runs argv as the user with at most threads tasks.
  std::string command(int threads, const std::vector<std::string>& argv) const {
    std::string line = prefix() + " prlimit --nproc=" + std::to_string(threads) + " --";
    for (const std::string& a : argv) line += " " + a;
    return line;
  }
  // The program and arguments that start what follows as the user, without a limit yet (one is
  // then set on the running process with setLimit).
  std::vector<std::string> asUser() const {
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
            "--regid=" + std::to_string(uid_), "--clear-groups", "--"};
  }
  // Sets the limit of a running process of the user; false when prlimit failed.
  static bool setLimit(pid_t pid, int threads) {
    const std::string cmd = "/usr/bin/prlimit --pid " + std::to_string(pid) +
                            " --nproc=" + std::to_string(threads) + ":" + std::to_string(threads);
    return std::system(cmd.c_str()) == 0;
  }
  // Lets the user have path (a file or a folder the test made).
  void give(const std::string& path) const {
    (void)!::chown(path.c_str(), uid_, uid_);
  }

 private:
  std::string prefix() const {
    std::string line;
    for (const std::string& a : asUser()) line += (line.empty() ? "" : " ") + a;
    return line;
  }
  static bool hasProcesses(uid_t uid) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (dirent* e = ::readdir(proc)) {
      struct stat st {};
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      if (::stat(("/proc/" + std::string(e->d_name)).c_str(), &st) == 0 && st.st_uid == uid) {
        found = true;
        break;
      }
    }
    ::closedir(proc);
    return found;
  }

  uid_t uid_ = 0;
  std::string why_;
};

}  // namespace imq::testing
