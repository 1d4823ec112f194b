#include "quotes/filechecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/consiste.h"
#include "base/errors.h"
#include "base/translate.h"
#include "quotes/chunkscan.h"
#include "quotes/quotesfile.h"
#include "quotes/usablecpus.h"

namespace imq::quotes {

namespace {

// Why the path names no file the import can read, in the user's language (1252); empty for a
// name the file system cannot spell.
std::string PathFaultText(const PathState& state) {
  switch (state.fault) {
    case PathFault::None:
    case PathFault::Unspellable:
      return {};
    case PathFault::Missing:
    case PathFault::Unreadable:
      return SystemErrorText(state.error);
    case PathFault::Folder:
      return tr("PathCheck", "é uma pasta, não um arquivo");
    case PathFault::Pipe:
      return tr("PathCheck", "não é um arquivo comum, mas um pipe (como a entrada padrão)");
    case PathFault::Device:
      return tr("PathCheck", "não é um arquivo comum, mas um dispositivo");
    case PathFault::Socket:
      return tr("PathCheck", "não é um arquivo comum, mas um soquete");
    case PathFault::NotRegular:
      return tr("PathCheck", "não é um arquivo comum");
  }
  return {};
}

}  // namespace

PathState CheckPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {PathFault::Unspellable, 0};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return {errno == EACCES ? PathFault::Unreadable : PathFault::Missing, errno};
  if (S_ISDIR(st.st_mode)) return {PathFault::Folder, EISDIR};
  if (S_ISFIFO(st.st_mode)) return {PathFault::Pipe, 0};
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return {PathFault::Device, 0};
  if (S_ISSOCK(st.st_mode)) return {PathFault::Socket, 0};
  if (!S_ISREG(st.st_mode)) return {PathFault::NotRegular, 0};
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {PathFault::Unreadable, errno};
  ::close(fd);
  return {};
}

void Vd_Arquivo(std::string_view pathText, const std::string& fileSystemPath,
                const TMessages& msg) {
  if (EmptyString(pathText)) MensErro(msg.Msg("Arq_INF"), true);
  const PathState state = CheckPath(fileSystemPath);
  if (state.fault == PathFault::None) return;
  const std::string why = PathFaultText(state);
  MensErro(why.empty() ? msg.Msg("Arq_Err") : msg.Msg("Arq_Err") + ": " + why, true);
}

namespace {

// Chunks checked on worker threads while the caller reads the next ones and puts the checked
// ones together in file order. At most kChunksPerThread chunks per thread are held at a time.
// Of the threads asked for, it starts those the system lets it (a process limit, a container's
// pids limit may refuse some): started() says how many, and none means the caller checks alone.
class ChunkPool {
 public:
  static constexpr unsigned kChunksPerThread = 2;

  ChunkPool(unsigned threads, std::size_t chunkBytes) : chunkBytes_(chunkBytes) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::exception&) {
        break;  // std::system_error (EAGAIN) or no memory for the thread: fewer threads
      }
    }
    // The workers touch the slots only through the queue, empty until run().
    slots_.resize(workers_.size() * kChunksPerThread);
  }
  unsigned started() const { return static_cast<unsigned>(workers_.size()); }
  ~ChunkPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // Reads the whole file (or up to what stops the scan) and merges every chunk.
  void run(QuotesFile& file, detail::ChunkMerger& merger) {
    std::size_t read = 0, merged = 0;
    bool end = false;
    for (;;) {
      while (!end && !merger.stopped() && read - merged < slots_.size()) {
        Slot& slot = slots_[read % slots_.size()];
        if (!file.readChunk(slot.chunk, chunkBytes_)) {
          end = true;
          break;
        }
        {
          std::lock_guard lock(mutex_);
          slot.done = false;
          queue_.push_back(&slot);
        }
        wake_.notify_one();
        ++read;
      }
      if (merged == read) return;
      Slot& slot = slots_[merged % slots_.size()];
      {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return slot.done; });
      }
      if (slot.failure) std::rethrow_exception(slot.failure);
      merger.add(slot.scan);
      if (slot.chunk.lineTooLongAfter) merger.lineTooLongAfter();
      ++merged;
    }
  }

 private:
  struct Slot {
    QuotesFile::LineChunk chunk;
    detail::ChunkScan scan;
    std::exception_ptr failure;
    bool done = true;
  };

  void work() {
    for (;;) {
      Slot* slot;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        slot = queue_.front();
        queue_.pop_front();
      }
      slot->failure = nullptr;
      try {
        slot->scan = detail::ScanChunk(slot->chunk.view());
      } catch (...) {
        slot->failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        slot->done = true;
      }
      done_.notify_all();
    }
  }

  std::size_t chunkBytes_;
  std::vector<Slot> slots_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Slot*> queue_;  // guarded by mutex_, as are the slots' done flags and stopping_
  bool stopping_ = false;
};

}  // namespace

unsigned ScanOptions::defaultThreads() {
  return std::clamp(UsableCpus(), 1u, kMaxThreads);
}

FileScan ScanFile(const std::string& path, const ScanOptions& options) {
  QuotesFile file(path);  // closed on every path when it goes
  detail::ChunkMerger merger;
  const unsigned threads = options.threads == 0 ? ScanOptions::defaultThreads() : options.threads;
  bool pooled = false;
  if (threads > 1) {
    // The caller reads and merges; the workers check.
    ChunkPool pool(threads, options.chunkBytes);
    if (pool.started() > 0) {
      pool.run(file, merger);
      pooled = true;
    }
  }
  if (!pooled) {
    QuotesFile::LineChunk chunk;
    while (!merger.stopped() && file.readChunk(chunk, options.chunkBytes)) {
      merger.add(detail::ScanChunk(chunk.view()));
      if (chunk.lineTooLongAfter) merger.lineTooLongAfter();
    }
  }
  const bool whole = !merger.stopped();
  const std::uint64_t digest = file.digest();
  if (whole) file.close();
  return merger.finish(digest);
}

}  // namespace imq::quotes
