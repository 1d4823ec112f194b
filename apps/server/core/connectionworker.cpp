#include "apps/server/core/connectionworker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "apps/server/core/rpcsession.h"
#include "apps/server/core/serverlog.h"
#include "protocol/frame.h"
#include "protocol/jsonrpc.h"

namespace imq::server {

namespace {

// How often an idle connection looks whether the server is stopping.
constexpr int kStopPollMs = 200;
// What the socket reads from the system ahead of the decoder, and each read.
constexpr qint64 kSocketBufferBytes = 64 << 10;
// After a refused frame, a peer this long quiet has stopped sending it.
constexpr int kQuietMs = 500;

bool writeFrame(QTcpSocket& socket, const std::string& frame, int timeoutMs) {
  if (socket.write(frame.data(), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size()))
    return false;
  QDeadlineTimer deadline(timeoutMs);
  while (socket.bytesToWrite() > 0)
    if (deadline.hasExpired() ||
        !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
      return false;
  return true;
}

std::string handshakeFailure(const QSslSocket& socket) {
  std::string text = socket.errorString().toStdString();
  for (const QSslError& e : socket.sslHandshakeErrors())
    text += "; " + e.errorString().toStdString();
  return text;
}

// Runs one long call at a time beside the connection's thread, which meanwhile reads and
// prepares the next request. An eventfd tells the connection's thread, waiting on its socket
// too, that the call is done.
class CallThread {
 public:
  CallThread() : doneEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CallThread() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (doneEvent_ >= 0) ::close(doneEvent_);
  }
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  bool usable() const { return doneEvent_ >= 0; }
  int doneEvent() const { return doneEvent_; }
  void start(RpcSession& session, RpcSession::Prepared call) {
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    {
      std::lock_guard lock(mutex_);
      session_ = &session;
      call_ = std::move(call);
      done_ = false;
    }
    wake_.notify_all();
  }
  bool done() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  std::string wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return done_; });
    std::uint64_t count;
    while (::read(doneEvent_, &count, sizeof count) > 0) {
    }
    return std::move(answer_);
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || call_.has_value(); });
      if (!call_) return;
      RpcSession::Prepared call = std::move(*call_);
      call_.reset();
      lock.unlock();
      std::string answer = session_->answer(std::move(call));  // never raises
      lock.lock();
      answer_ = std::move(answer);
      done_ = true;
      const std::uint64_t one = 1;
      (void)!::write(doneEvent_, &one, sizeof one);
      wake_.notify_all();
    }
  }

  const int doneEvent_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  RpcSession* session_ = nullptr;
  std::optional<RpcSession::Prepared> call_;
  std::string answer_;
  bool done_ = true;
  bool quit_ = false;
};

// Waits until the socket has bytes to read or fd is signalled, up to ms.
void waitForSocketOrEvent(QTcpSocket& socket, int fd, int ms) {
  if (socket.bytesAvailable() > 0) return;
  pollfd fds[2] = {{static_cast<int>(socket.socketDescriptor()), POLLIN, 0}, {fd, POLLIN, 0}};
  ::poll(fds, 2, ms);
}

std::string seconds(int ms) {
  return std::to_string(ms / 1000) + (ms % 1000 ? "." + std::to_string(ms % 1000) : "") + " s";
}

}  // namespace

std::string serverFull(int maxConnections) {
  return "the application server is already serving its most connections (" +
         std::to_string(maxConnections) + ", max-connections)";
}

std::string peerOf(const QAbstractSocket& socket) {
  QString host = socket.peerAddress().toString();
  if (socket.peerAddress().protocol() == QAbstractSocket::IPv6Protocol) host = "[" + host + "]";
  return host.toStdString() + ":" + std::to_string(socket.peerPort());
}

ConnectionWorker::ConnectionWorker(qintptr socketDescriptor, const ConnectionSettings& settings,
                                   ConnectionSlots& places,
                                   std::shared_ptr<ConnectionSlots::Place> place,
                                   const std::atomic<bool>& stopping)
    : settings_(settings), slots_(places), place_(std::move(place)), stopping_(stopping) {
  thread_ = std::thread([this, socketDescriptor] {
    run(socketDescriptor);
    slots_.close(*place_);
    finished_ = true;
  });
}

ConnectionWorker::~ConnectionWorker() {
  thread_.join();
}

void ConnectionWorker::run(qintptr descriptor) {
  const QDeadlineTimer attachDeadline(settings_.attachTimeoutMs);
  std::unique_ptr<QTcpSocket> owned;
  QSslSocket* tls = nullptr;
  if (settings_.tls) {
    auto s = std::make_unique<QSslSocket>();
    tls = s.get();
    owned = std::move(s);
  } else {
    owned = std::make_unique<QTcpSocket>();
  }
  QTcpSocket& socket = *owned;
  if (!socket.setSocketDescriptor(descriptor)) {
    logLine("cannot take a new connection: " + socket.errorString().toStdString());
    ::close(static_cast<int>(descriptor));
    return;
  }
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // Past this the socket leaves what the peer sends in the system's buffers, and the peer
  // waits.
  socket.setReadBufferSize(kSocketBufferBytes);
  const std::string peer = peerOf(socket);
  logLine("connection from " + peer + " opened");
  if (tls) {
    tls->setSslConfiguration(*settings_.tls);
    tls->startServerEncryption();
    const int handshakeMs = static_cast<int>(
        std::min<qint64>(settings_.frameTimeoutMs, attachDeadline.remainingTime()));
    if (!tls->waitForEncrypted(handshakeMs)) {
      logLine("connection from " + peer + " dropped: the TLS handshake failed (" +
              handshakeFailure(*tls) + ")");
      socket.abort();
      return;
    }
  }
  std::string reason = "closed by the client";

  // The attach takes an attached place before the object (and its store session) is made.
  auto factory = [&](const std::string& name) -> std::unique_ptr<IServerObject> {
    if (!slots_.attach(*place_))
      throw protocol::ProtocolError(protocol::kServerBusy,
                                    serverFull(slots_.maxAttached()) + "; try again later");
    return settings_.factory(name, peer);
  };
  RpcSession session(
      factory, [&](const std::string& text) { logLine(peer + ": " + text); },
      settings_.accessToken);
  protocol::FrameDecoder decoder(std::min(settings_.maxFrameSize, kMaxFrameBeforeAttach));
  QDeadlineTimer frameDeadline;  // while a frame is half received: since its first byte
  QDeadlineTimer idleDeadline = settings_.idleTimeoutMs > 0
                                    ? QDeadlineTimer(settings_.idleTimeoutMs)
                                    : QDeadlineTimer(QDeadlineTimer::Forever);
  std::uint64_t calls = 0;
  std::size_t largest = 0;
  char buffer[kSocketBufferBytes];
  std::size_t unreadAt = 0, unreadEnd = 0;  // read from the socket, not yet taken by decoder
  std::optional<std::string> feedFault;     // the decoder refused the stream (read ahead)

  // Bytes read go to the decoder; false when it refused them (feedFault says why).
  auto feed = [&] {
    const bool wasMidFrame = decoder.midFrame();
    std::size_t taken;
    try {
      taken = decoder.feed(buffer + unreadAt, unreadEnd - unreadAt);
    } catch (const protocol::ProtocolError& e) {
      feedFault =
          std::string(e.what()) + (session.attached() ? " (max-frame)" : " taken before attaching");
      return false;
    }
    unreadAt += taken;
    // These bytes began a frame.
    if (!wasMidFrame && taken > 0) frameDeadline.setRemainingTime(settings_.frameTimeoutMs);
    return true;
  };
  // A long call runs beside this thread, which reads and prepares the next request meanwhile:
  // one request ahead at most, whose answer waits for the one before it.
  CallThread callThread;
  std::optional<RpcSession::Prepared> ahead;
  auto readAhead = [&] {
    while (!callThread.done()) {
      if (ahead || feedFault) return;
      if (decoder.hasFrame()) {
        std::string request = decoder.takeFrame();
        largest = std::max(largest, request.size());
        ahead = session.prepare(request);
        continue;
      }
      if (unreadAt < unreadEnd) {
        if (!feed()) return;
        continue;
      }
      waitForSocketOrEvent(socket, callThread.doneEvent(), kStopPollMs);
      if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(0)) {
        if (socket.state() != QAbstractSocket::ConnectedState) return;  // seen below
        continue;
      }
      const qint64 n = socket.read(buffer, sizeof buffer);
      if (n <= 0) return;
      unreadAt = 0;
      unreadEnd = static_cast<std::size_t>(n);
    }
  };

  for (;;) {
    // The request in hand is answered before another byte is taken, but while a long call
    // runs (one request read ahead).
    if (decoder.hasFrame() || ahead) {
      RpcSession::Prepared call;
      if (ahead) {
        call = std::move(*ahead);
        ahead.reset();
      } else {
        std::string request = decoder.takeFrame();
        largest = std::max(largest, request.size());
        call = session.prepare(request);
      }
      ++calls;
      std::string response;
      if (call.runsLong() && callThread.usable()) {
        callThread.start(session, std::move(call));
        readAhead();
        response = callThread.wait();
      } else {
        response = session.answer(std::move(call));
      }
      if (session.attached()) decoder.setMaxFrameSize(settings_.maxFrameSize);
      if (!writeFrame(socket, response, settings_.frameTimeoutMs)) {
        reason =
            "dropped: the response could not be sent (" + socket.errorString().toStdString() + ")";
        break;
      }
      if (settings_.idleTimeoutMs > 0) idleDeadline.setRemainingTime(settings_.idleTimeoutMs);
      if (session.closing()) {
        reason = "closed: a request before attaching was refused";
        socket.flush();
        break;
      }
      continue;
    }
    if (stopping_ && !decoder.midFrame()) {
      // A client that left just before the stop is logged as having left.
      if (unreadAt == unreadEnd && socket.bytesAvailable() == 0 && !socket.waitForReadyRead(0) &&
          socket.error() == QAbstractSocket::RemoteHostClosedError)
        break;
      reason = "closed: the server is stopping";
      break;
    }
    if (!session.attached() && attachDeadline.hasExpired()) {
      reason = "closed: not attached within " + seconds(settings_.attachTimeoutMs);
      break;
    }
    if (!session.attached() && place_->taken()) {
      reason = "closed: not attached yet, and a newer connection took its place";
      break;
    }
    if (decoder.midFrame() && frameDeadline.hasExpired()) {
      reason = "dropped: a frame stayed unfinished for " + seconds(settings_.frameTimeoutMs) +
               " after its first byte";
      break;
    }
    if (!decoder.midFrame() && idleDeadline.hasExpired()) {
      reason = "closed: idle, no request for " + seconds(settings_.idleTimeoutMs);
      break;
    }
    if (feedFault || unreadAt < unreadEnd) {
      if (!feedFault && feed()) continue;
      refuseFrame(socket, *feedFault);
      reason = "dropped: " + *feedFault + "; answered with an error";
      break;
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kStopPollMs)) {
      if (socket.error() == QAbstractSocket::RemoteHostClosedError) break;
      if (socket.error() != QAbstractSocket::SocketTimeoutError) {
        reason = "dropped: " + socket.errorString().toStdString();
        break;
      }
      continue;
    }
    const qint64 n = socket.read(buffer, sizeof buffer);
    if (n < 0) {
      reason = "dropped: " + socket.errorString().toStdString();
      break;
    }
    unreadAt = 0;
    unreadEnd = static_cast<std::size_t>(n);
  }
  socket.abort();
  logLine("connection from " + peer + " " + reason + " (" + std::to_string(calls) +
          " requests, the largest " + std::to_string(largest) + " bytes)");
}

void ConnectionWorker::refuseFrame(QTcpSocket& socket, const std::string& why) {
  const std::string frame = protocol::encodeErrorFrame("null", protocol::kInvalidRequest, why);
  if (!writeFrame(socket, frame, settings_.frameTimeoutMs)) return;
  // Until the peer has been quiet for a moment or closes, the frame timeout at most.
  const QDeadlineTimer deadline(settings_.frameTimeoutMs);
  char sink[kSocketBufferBytes];
  while (!stopping_ && !deadline.hasExpired()) {
    while (socket.read(sink, sizeof sink) > 0) {
    }
    const int wait = static_cast<int>(std::min<qint64>(kQuietMs, deadline.remainingTime()));
    if (!socket.waitForReadyRead(wait)) return;
  }
}

}  // namespace imq::server
