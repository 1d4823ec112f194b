#include "apps/server/core/quoteserver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslSocket>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "apps/server/core/serverlog.h"
#include "protocol/jsonrpc.h"

namespace imq::server {

namespace {

// Refusals in progress at once; past this a connection is closed without a word.
constexpr int kMaxRefusing = 64;
constexpr int kRefusalLingerMs = 5000;
// How often waiting connections are looked over (deadlines, places come free).
constexpr int kSweepMs = 250;
// After the system refused to accept for want of descriptors or memory, accepting starts
// again this much later.
constexpr int kAcceptPauseMs = 100;
// Connections accepted at once before the event loop goes round.
constexpr int kAcceptBurst = 64;
// The descriptors each place may take beside its socket (the store's files, an eventfd), and
// those kept for the rest of the server.
constexpr rlim_t kDescriptorsPerPlace = 6;
constexpr rlim_t kDescriptorsKept = 64;

// The connections that may wait without sending: as many as the descriptors left beside those
// the places and the refusals may take, 16 to 4096 (with a soft limit raised to a common hard
// one, 4096). Past the descriptors there are, a refused accept makes room too.
std::size_t waitingRoom(int maxConnections) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 256;  // not seen on Linux
  // A server holds many sockets: the soft limit goes up to the hard one.
  if (files.rlim_cur < files.rlim_max) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  const rlim_t places = 2 * static_cast<rlim_t>(maxConnections) * kDescriptorsPerPlace +
                        kMaxRefusing + kDescriptorsKept;
  const rlim_t left = files.rlim_cur > places ? files.rlim_cur - places : 0;
  return static_cast<std::size_t>(std::clamp<rlim_t>(left, 16, 4096));
}

std::string peerOfDescriptor(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "?";
  const QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
  QString text = host.toString();
  if (host.protocol() == QAbstractSocket::IPv6Protocol) text = "[" + text + "]";
  const unsigned port = address.ss_family == AF_INET6
                            ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
                            : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  return text.toStdString() + ":" + std::to_string(port);
}

// A notifier may be in the middle of telling its signal: it goes once that is done.
void discard(std::unique_ptr<QSocketNotifier>& notifier) {
  if (!notifier) return;
  notifier->setEnabled(false);
  notifier.release()->deleteLater();
}

std::string hostPart(const std::string& peer) {
  const std::size_t colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

std::string secondsText(int ms) {
  return std::to_string(ms / 1000) + (ms % 1000 ? "." + std::to_string(ms % 1000) : "") + " s";
}

// What the listener does on its event loop: nothing it meets may unwind Qt's frames (a
// failure to allocate is logged, and the server goes on).
template <class Work>
void guarded(const char* what, Work&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    logLine(std::string("the listener failed ") + what + " (" + e.what() + ")");
  }
}

}  // namespace

// A connection that has sent nothing yet (silent), or has and waits for a place (ready).
struct QuoteServer::Waiting {
  int fd;
  std::string peer, host;
  QDeadlineTimer attachDeadline;
  std::unique_ptr<QSocketNotifier> notifier;
  bool ready = false;

  // Whether the peer sent something or closed (not a spurious wake).
  enum class Sent { Nothing, Bytes, Closed };
  Sent sent() const {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return Sent::Bytes;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return Sent::Closed;
    return Sent::Nothing;
  }
};

QuoteServer::QuoteServer(ConnectionSettings settings)
    : settings_(std::move(settings)),
      slots_(settings_.maxConnections, settings_.maxConnections),
      budget_(settings_.requestBudget),
      shared_{settings_, slots_, budget_, log_, stopping_},
      maxWaiting_(waitingRoom(settings_.maxConnections)),
      placeFreed_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  returnLargeBuffersWhenFreed();
  connect(this, &QTcpServer::acceptError, this, &QuoteServer::acceptFailed);
  if (placeFreed_ >= 0) {
    placeFreedNotifier_ = std::make_unique<QSocketNotifier>(placeFreed_, QSocketNotifier::Read);
    connect(placeFreedNotifier_.get(), &QSocketNotifier::activated, this, [this] {
      std::uint64_t count;
      while (::read(placeFreed_, &count, sizeof count) > 0) {
      }
      guarded("to serve a waiting connection", [&] { promoteReady(); });
    });
  }
  connect(&sweeper_, &QTimer::timeout, this,
          [this] { guarded("to look over waiting connections", [&] { sweep(); }); });
  sweeper_.start(kSweepMs);
}

QuoteServer::~QuoteServer() {
  shutdown();
  placeFreedNotifier_.reset();
  if (placeFreed_ >= 0) ::close(placeFreed_);
}

void QuoteServer::incomingConnection(qintptr descriptor) {
  // The first connection comes through QTcpServer's own accepting; the listener accepts the
  // next ones itself. QTcpServer keeps the first error its socket ever had (the end of the
  // first burst of connections, EAGAIN) and reads every later one as that: out of descriptors,
  // it would try again and again at once, neither pausing nor saying so.
  if (!acceptNotifier_ && isListening()) {
    pauseAccepting();
    acceptNotifier_ = std::make_unique<QSocketNotifier>(socketDescriptor(), QSocketNotifier::Read);
    connect(acceptNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { guarded("to accept a connection", [&] { acceptReady(); }); });
  }
  incoming(static_cast<int>(descriptor));
}

void QuoteServer::incoming(int fd) {
  bool taken = false;
  guarded("to take a new connection", [&] { taken = take(fd); });
  if (!taken) ::close(fd);
}

void QuoteServer::acceptReady() {
  // A burst at a time, so that the connections that wait are looked at in between.
  for (int i = 0; i < kAcceptBurst && !stopping_; ++i) {
    const int fd = ::accept4(static_cast<int>(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      incoming(fd);
      continue;
    }
    switch (errno) {
      case EAGAIN:
#if EAGAIN != EWOULDBLOCK
      case EWOULDBLOCK:
#endif
        return;
      case EINTR:
      case ECONNABORTED:  // that client left before its turn: the next one
      case EPROTO:
        continue;
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        // The oldest silent connection gives its descriptor back, and accepting starts again
        // a moment later.
        log_.log("", std::string("cannot accept a connection now (") + std::strerror(errno) +
                         "); trying again shortly");
        if (!waiting_.empty()) makeRoom();
        pauseOwnAccepting();
        return;
      default:
        log_.log("",
                 std::string("a connection could not be accepted (") + std::strerror(errno) + ")");
        pauseOwnAccepting();
        return;
    }
  }
}

void QuoteServer::pauseOwnAccepting() {
  acceptNotifier_->setEnabled(false);
  QTimer::singleShot(kAcceptPauseMs, this, [this] {
    if (!stopping_ && acceptNotifier_) acceptNotifier_->setEnabled(true);
  });
}

bool QuoteServer::take(int fd) {
  reap();
  if (stopping_) return false;
  if (waiting_.size() >= maxWaiting_ && !makeRoom()) {
    log_.log(hostPart(peerOfDescriptor(fd)),
             "connection from " + peerOfDescriptor(fd) + " closed unanswered: " +
                 std::to_string(waiting_.size()) + " connections wait to send their first bytes");
    return false;
  }
  auto waiting = std::make_unique<Waiting>();
  waiting->fd = fd;
  waiting->peer = peerOfDescriptor(fd);
  waiting->host = hostPart(waiting->peer);
  waiting->attachDeadline = QDeadlineTimer(settings_.attachTimeoutMs);
  waiting->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  Waiting* w = waiting.get();
  connect(w->notifier.get(), &QSocketNotifier::activated, this,
          [this, w] { guarded("on a waiting connection", [&] { readable(w); }); });
  waiting_.push_back(std::move(waiting));
  return true;
}

void QuoteServer::readable(Waiting* waiting) {
  auto at = std::find_if(waiting_.begin(), waiting_.end(),
                         [&](const auto& w) { return w.get() == waiting; });
  if (at == waiting_.end()) return;
  switch (waiting->sent()) {
    case Waiting::Sent::Nothing:
      return;
    case Waiting::Sent::Closed:
      drop(at, "closed by the client before it sent anything");
      return;
    case Waiting::Sent::Bytes:
      waiting->ready = true;
      discard(waiting->notifier);
      promote(at);
      return;
  }
}

void QuoteServer::promote(WaitingList::iterator at) {
  Waiting& w = **at;
  ConnectionSlots::Opening opening;
  std::shared_ptr<ConnectionSlots::Place> place =
      slots_.open(ConnectionSlots::Clock::now(), &opening);
  if (!place) {
    if (opening == ConnectionSlots::Opening::Freeing) return;  // waits for the place
    const int fd = w.fd;
    discard(w.notifier);
    waiting_.erase(at);
    refuse(fd, "the application server already has its most connections not attached yet (" +
                   std::to_string(slots_.maxUnattached()) + ", max-connections), all of them new");
    return;
  }
  const int fd = w.fd;
  const QDeadlineTimer deadline = w.attachDeadline;
  discard(w.notifier);
  waiting_.erase(at);
  try {
    workers_.reserve(workers_.size() + 1);  // nothing to fail once the thread runs
    // A connection that ends may free a place for one that waits: it says so through the
    // eventfd, which the listener watches.
    auto freed = [fd = placeFreed_] {
      const std::uint64_t one = 1;
      if (fd >= 0) (void)!::write(fd, &one, sizeof one);
    };
    workers_.push_back(std::make_unique<ConnectionWorker>(fd, shared_, place, deadline, freed));
  } catch (const std::exception& e) {
    slots_.close(*place);
    refuse(fd, "the application server cannot start a thread for the connection now (" +
                   std::string(e.what()) + ")");
  }
}

void QuoteServer::promoteReady() {
  reap();
  for (auto at = waiting_.begin(); at != waiting_.end() && !stopping_;) {
    auto next = std::next(at);
    if ((*at)->ready) {
      const std::size_t before = waiting_.size();
      promote(at);
      if (waiting_.size() == before) break;  // still no place: the others wait too
    }
    at = next;
  }
}

void QuoteServer::sweep() {
  for (auto at = waiting_.begin(); at != waiting_.end();) {
    auto next = std::next(at);
    if ((*at)->attachDeadline.hasExpired())
      drop(at, "closed: not attached within " + secondsText(settings_.attachTimeoutMs));
    at = next;
  }
  promoteReady();
  log_.flush();
}

bool QuoteServer::makeRoom() {
  for (auto at = waiting_.begin(); at != waiting_.end();) {
    auto next = std::next(at);
    Waiting& w = **at;
    if (!w.ready) {
      switch (w.sent()) {
        case Waiting::Sent::Nothing:
          drop(at, "closed: it had sent nothing, and a newer connection took its room");
          return true;
        case Waiting::Sent::Closed:
          drop(at, "closed by the client before it sent anything");
          return true;
        case Waiting::Sent::Bytes:
          // Its bytes came before the newcomer's turn: it goes first.
          w.ready = true;
          discard(w.notifier);
          promote(at);
          if (waiting_.size() < maxWaiting_) return true;
          break;
      }
    }
    at = next;
  }
  return false;
}

void QuoteServer::drop(WaitingList::iterator at, const std::string& why) {
  Waiting& w = **at;
  log_.log(w.host, "connection from " + w.peer + " " + why);
  discard(w.notifier);
  ::close(w.fd);
  waiting_.erase(at);
}

void QuoteServer::acceptFailed(QAbstractSocket::SocketError error) {
  // QTcpServer's accepting (the first connections) stopped; it starts again, after a moment
  // when the system lacks descriptors or memory, and the oldest silent connection gives its
  // descriptor back.
  const std::string why = errorString().toStdString();
  if (error == QAbstractSocket::SocketResourceError) {
    log_.log("", "cannot accept a connection now (" + why + "); trying again shortly");
    if (!waiting_.empty()) makeRoom();
    QTimer::singleShot(kAcceptPauseMs, this, [this] {
      if (!stopping_ && !acceptNotifier_) resumeAccepting();
    });
  } else {
    log_.log("", "a connection could not be accepted (" + why + ")");
    if (!stopping_ && !acceptNotifier_) resumeAccepting();
  }
}

void QuoteServer::refuse(qintptr descriptor, const std::string& why) {
  const std::string peer = peerOfDescriptor(static_cast<int>(descriptor));
  if (refusing_ >= kMaxRefusing) {
    log_.log(hostPart(peer), "connection from " + peer + " closed unanswered: " + why);
    ::close(static_cast<int>(descriptor));
    return;
  }
  QSslSocket* tls = settings_.tls ? new QSslSocket(this) : nullptr;
  QTcpSocket* socket = tls ? tls : new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    ::close(static_cast<int>(descriptor));
    delete socket;
    return;
  }
  log_.log(hostPart(peer), "connection from " + peer + " refused: " + why);
  ++refusing_;
  connect(socket, &QObject::destroyed, this, [this] { --refusing_; });
  const std::string frame =
      protocol::encodeErrorFrame("null", protocol::kServerBusy, why + "; try again later");
  auto send = [socket, frame] { socket->write(frame.data(), static_cast<qint64>(frame.size())); };
  connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
  QTimer::singleShot(kRefusalLingerMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  if (tls) {
    tls->setSslConfiguration(*settings_.tls);
    connect(tls, &QSslSocket::encrypted, tls, send);
    tls->startServerEncryption();
  } else {
    send();
  }
}

void QuoteServer::reap() {
  std::erase_if(workers_, [](const auto& w) { return w->finished(); });
}

void QuoteServer::shutdown() {
  acceptNotifier_.reset();
  close();
  stopping_ = true;
  sweeper_.stop();
  for (auto& w : waiting_) {
    discard(w->notifier);
    ::close(w->fd);
  }
  waiting_.clear();
  // Those not attached have no call in hand: their sockets are shut down, which ends any wait.
  slots_.wakeUnattached();
  workers_.clear();  // each worker's destructor waits for its thread
  log_.flushNow();
}

}  // namespace imq::server
