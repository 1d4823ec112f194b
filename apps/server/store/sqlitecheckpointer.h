#pragma once
// Copies a session's write-ahead journal back into the database file on a thread of its own,
// so that the session's commits do not wait for it. SQLite's own way checkpoints inside the
// commit that takes the journal past 1000 pages: measured here on a yearly import (1861
// commits), 41 such checkpoints of about 30 ms each (copying and fdatasync) held up the
// commits for 1.3 s; with them on the helper thread the server's apply of the same packets
// went from 1.13-1.21 to 0.81-0.92 times the wall time of the bare inserts (apply_bench).
//
// The thread works on a connection of its own, with passive checkpoints (they never wait for,
// nor hold up, a reader or a writer); once one has caught up with a long journal, a restart
// checkpoint that does not wait lets the next transaction write the journal from its start
// (measured: it stayed under 5000 pages of 16 KiB). Should the thread fall far behind (the
// journal past 16 times the usual size) or fail to start, the commit checkpoints itself, as
// SQLite would, so the journal stays bounded. A checkpoint that fails leaves the committed pages
// in the journal, where every reader finds them; the next commit asks again.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace imq::store::detail {

class SqliteCheckpointer {
 public:
  // Takes over writer's checkpoints (its automatic ones stop). path names the same file.
  SqliteCheckpointer(sqlite3* writer, std::string path);
  // Waits for a checkpoint under way and gives the writer its automatic checkpoints back.
  ~SqliteCheckpointer();
  SqliteCheckpointer(const SqliteCheckpointer&) = delete;
  SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

  // Journal pages after which a checkpoint is asked for (SQLite's own default), and after
  // which the commit checkpoints itself.
  static constexpr int kPages = 1000;
  static constexpr int kInlinePages = 16 * kPages;
  // A journal this long, once copied, is started again from its beginning (see run()).
  static constexpr int kRestartPages = 2 * kPages;

 private:
  static int onCommit(void* self, sqlite3* db, const char* schema, int pages);
  void run();

  sqlite3* writer_;
  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false, stopping_ = false, started_ = false, failed_ = false;
  std::thread thread_;  // started at the first checkpoint asked for
};

}  // namespace imq::store::detail
