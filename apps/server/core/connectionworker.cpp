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

#include "apps/server/core/logthrottle.h"
#include "apps/server/core/requestbudget.h"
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
// Once the server stops: how long a frame half received may take to be finished, and an answer
// to be sent.
constexpr int kStopGraceMs = 1000;
// A wait for the request budget while a call runs beside: short, so that the call's answer is
// sent soon after it is done.
constexpr int kBudgetPollMs = 50;

std::string handshakeFailure(const QSslSocket& socket) {
  std::string text = socket.errorString().toStdString();
  for (const QSslError& e : socket.sslHandshakeErrors())
    text += "; " + e.errorString().toStdString();
  return text;
}

std::size_t requestCost(std::uint32_t frameBytes) {
  return std::size_t{frameBytes} * kRequestCostPerByte + protocol::kFramePadding;
}

// Runs one long call at a time beside the connection's thread, which meanwhile reads and
// prepares the next request. An eventfd tells the connection's thread, waiting on its socket
// too, that the call is done. The thread starts with the first call; when it cannot, the
// connection makes its calls itself.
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

  bool usable() const { return doneEvent_ >= 0 && !refused_; }
  int doneEvent() const { return doneEvent_; }
  // The system's reason when the thread could not be started (then not usable()).
  const std::string& refusal() const { return refusal_; }

  // Hands the call to the thread; false, the call left with the caller, when the thread cannot
  // be started.
  bool start(RpcSession& session, RpcSession::Prepared& call) {
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { loop(); });
      } catch (const std::exception& e) {
        refused_ = true;
        refusal_ = e.what();
        return false;
      }
    }
    {
      std::lock_guard lock(mutex_);
      session_ = &session;
      call_ = std::move(call);
      done_ = false;
    }
    wake_.notify_all();
    return true;
  }
  bool done() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  // The call's answer, or what it failed with (failure set).
  struct Answer {
    std::string frame;
    std::string failure;
  };
  Answer wait() {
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
      Answer answer;
      {
        RpcSession::Prepared call = std::move(*call_);
        call_.reset();
        lock.unlock();
        // answer() turns every failure of the call into an error response; what is left is
        // the response itself failing (no memory for it).
        try {
          answer.frame = session_->answer(std::move(call));
        } catch (const std::exception& e) {
          answer.failure = e.what();
        } catch (...) {
          answer.failure = "an unknown failure";
        }
      }  // the request's memory goes before the call is told done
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
  bool refused_ = false;
  std::string refusal_;
  RpcSession* session_ = nullptr;
  std::optional<RpcSession::Prepared> call_;
  Answer answer_;
  bool done_ = true;
  bool quit_ = false;
};

// Waits until the socket has bytes to read or fd is signalled, up to ms.
void waitForSocketOrEvent(QTcpSocket& socket, int fd, int ms) {
  if (socket.bytesAvailable() > 0) return;
  pollfd fds[2] = {{static_cast<int>(socket.socketDescriptor()), POLLIN, 0}, {fd, POLLIN, 0}};
  ::poll(fds, fd >= 0 ? 2 : 1, ms);
}

std::string seconds(int ms) {
  return std::to_string(ms / 1000) + (ms % 1000 ? "." + std::to_string(ms % 1000) : "") + " s";
}

std::string noMemoryFor(std::uint32_t bytes) {
  return "the application server has not the memory to read a request of " + std::to_string(bytes) +
         " bytes now";
}

}  // namespace

std::string serverFull(int maxConnections) {
  return "the application server is already serving its most connections (" +
         std::to_string(maxConnections) + ", max-connections)";
}

std::string hostOf(const QAbstractSocket& socket) {
  QString host = socket.peerAddress().toString();
  if (socket.peerAddress().protocol() == QAbstractSocket::IPv6Protocol) host = "[" + host + "]";
  return host.toStdString();
}

std::string peerOf(const QAbstractSocket& socket) {
  return hostOf(socket) + ":" + std::to_string(socket.peerPort());
}

ConnectionWorker::ConnectionWorker(qintptr socketDescriptor, const ConnectionShared& shared,
                                   std::shared_ptr<ConnectionSlots::Place> place,
                                   QDeadlineTimer attachDeadline, std::function<void()> finished)
    : shared_(shared),
      place_(std::move(place)),
      attachDeadline_(attachDeadline),
      onFinished_(std::move(finished)) {
  thread_ = std::thread([this, socketDescriptor] {
    // Nothing a connection meets ends the server: what is not handled below is logged, and
    // the connection closed.
    try {
      run(socketDescriptor);
    } catch (const std::exception& e) {
      logLine("a connection" + (host_.empty() ? std::string() : " from " + host_) +
              " ended: the application server failed (" + e.what() + ")");
    } catch (...) {
      logLine("a connection ended: the application server failed");
    }
    shared_.places.close(*place_);
    finished_ = true;
    if (onFinished_) onFinished_();
  });
}

ConnectionWorker::~ConnectionWorker() {
  thread_.join();
}

void ConnectionWorker::logAbout(const std::string& text) {
  shared_.log.log(host_, text);
}

void ConnectionWorker::run(qintptr descriptor) {
  const ConnectionSettings& settings = shared_.settings;
  std::unique_ptr<QTcpSocket> owned;
  if (settings.tls)
    owned = std::make_unique<QSslSocket>();
  else
    owned = std::make_unique<QTcpSocket>();
  QTcpSocket& socket = *owned;
  if (!socket.setSocketDescriptor(descriptor)) {
    logLine("cannot take a new connection: " + socket.errorString().toStdString());
    ::close(static_cast<int>(descriptor));
    return;
  }
  shared_.places.setSocket(*place_, static_cast<int>(descriptor));
  host_ = hostOf(socket);
  const std::string peer = peerOf(socket);
  try {
    serve(socket, peer);
  } catch (...) {
    shared_.places.setSocket(*place_, -1);
    socket.abort();
    throw;
  }
  // No other thread may shut the descriptor down once it is closed (its number is reused).
  shared_.places.setSocket(*place_, -1);
  socket.abort();
}

void ConnectionWorker::serve(QTcpSocket& socket, const std::string& peer) {
  const ConnectionSettings& settings = shared_.settings;
  const std::atomic<bool>& stopping = shared_.stopping;
  // The attach deadline runs from the connection's coming, its time waiting on the listener
  // included.
  const QDeadlineTimer attachDeadline = attachDeadline_;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // Past this the socket leaves what the peer sends in the system's buffers, and the peer
  // waits.
  socket.setReadBufferSize(kSocketBufferBytes);
  logAbout("connection from " + peer + " opened");
  if (auto* tls = qobject_cast<QSslSocket*>(&socket)) {
    tls->setSslConfiguration(*settings.tls);
    tls->startServerEncryption();
    const int handshakeMs =
        static_cast<int>(std::min<qint64>(settings.frameTimeoutMs, attachDeadline.remainingTime()));
    // A newer connection taking the place, or the server stopping, shuts the socket down,
    // which ends the wait.
    if (!tls->waitForEncrypted(handshakeMs)) {
      if (place_->taken())
        logAbout("connection from " + peer +
                 " closed: not attached yet, and a newer connection took its place");
      else if (shared_.stopping)
        logAbout("connection from " + peer + " closed: the server is stopping");
      else
        logAbout("connection from " + peer + " dropped: the TLS handshake failed (" +
                 handshakeFailure(*tls) + ")");
      return;
    }
  }
  std::string reason = "closed by the client";

  // The attach takes an attached place before the object (and its store session) is made.
  auto factory = [&](const std::string& name) -> std::unique_ptr<IServerObject> {
    if (!shared_.places.attach(*place_))
      throw protocol::ProtocolError(protocol::kServerBusy,
                                    serverFull(shared_.places.maxAttached()) + "; try again later");
    return settings.factory(name, peer);
  };
  RpcSession session(
      factory, [&](const std::string& text) { logAbout(peer + ": " + text); },
      settings.accessToken);
  protocol::FrameDecoder decoder(std::min(settings.maxFrameSize, kMaxFrameBeforeAttach));
  decoder.setAdmission(kMaxFrameBeforeAttach);
  QDeadlineTimer frameDeadline;  // while a frame is half received: since its first byte
  QDeadlineTimer idleDeadline = settings.idleTimeoutMs > 0
                                    ? QDeadlineTimer(settings.idleTimeoutMs)
                                    : QDeadlineTimer(QDeadlineTimer::Forever);
  std::uint64_t calls = 0;
  std::size_t largest = 0;
  std::unique_ptr<char[]> bufferOwned(new char[kSocketBufferBytes]);
  char* const buffer = bufferOwned.get();
  std::size_t unreadAt = 0, unreadEnd = 0;  // read from the socket, not yet taken by decoder
  std::optional<std::string> feedFault;     // the decoder refused the stream (read ahead)

  // What this connection holds for requests, counted against the server's budget: the frame
  // being read (or, once admitted, the estimate of its request until it is prepared), the
  // request of the call in hand and the one read ahead, and what the object keeps for reuse.
  RequestBudget::Share share(shared_.budget);
  std::size_t admitted = 0, callHeld = 0, aheadHeld = 0;
  auto account = [&] {
    share.set((admitted ? admitted : decoder.heldBytes()) + callHeld + aheadHeld +
              session.keptBytes());
  };
  // What is kept only for reuse goes back when another connection waits for the budget.
  auto giveBackKept = [&] {
    if (shared_.budget.wanted() && session.keptBytes() > 0) {
      session.releaseKept();
      account();
    }
  };
  // The frame waiting after its header gets its bytes from the budget, within ms; false when
  // it still waits.
  bool toldWaiting = false;
  auto admit = [&](int ms) {
    giveBackKept();
    const std::uint32_t bytes = *decoder.awaitingAdmission();
    const std::size_t cost = requestCost(bytes);
    if (!share.take(cost, ms)) {
      if (!toldWaiting)
        logAbout(peer + ": a request of " + std::to_string(bytes) +
                 " bytes waits for the request budget (" + std::to_string(shared_.budget.held()) +
                 " of " + std::to_string(shared_.budget.limit()) + " bytes held)");
      toldWaiting = true;
      return false;
    }
    toldWaiting = false;
    admitted = cost;
    decoder.admit();
    account();
    // The frame's time runs from now: the wait was the server's.
    frameDeadline.setRemainingTime(settings.frameTimeoutMs);
    return true;
  };
  auto prepare = [&](std::size_t& held) {
    std::string request = decoder.takeFrame();
    largest = std::max(largest, request.size());
    RpcSession::Prepared prepared = session.prepare(std::move(request));
    admitted = 0;
    held = prepared.heldBytes();
    account();
    return prepared;
  };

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
    if (!wasMidFrame && taken > 0) frameDeadline.setRemainingTime(settings.frameTimeoutMs);
    return true;
  };
  // A long call runs beside this thread, which reads and prepares the next request meanwhile:
  // one request ahead at most, whose answer waits for the one before it.
  CallThread callThread;
  std::optional<RpcSession::Prepared> ahead;
  auto readAhead = [&] {
    while (!callThread.done()) {
      if (ahead || feedFault || decoder.hasDropped()) return;
      if (decoder.hasFrame()) {
        ahead = prepare(aheadHeld);
        continue;
      }
      if (decoder.awaitingAdmission()) {
        if (stopping) return;
        admit(kBudgetPollMs);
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
      const qint64 n = socket.read(buffer, kSocketBufferBytes);
      if (n <= 0) return;
      unreadAt = 0;
      unreadEnd = static_cast<std::size_t>(n);
    }
  };
  auto send = [&](const std::string& frame) {
    if (writeFrame(socket, frame)) return true;
    reason = "dropped: the response could not be sent (" + socket.errorString().toStdString() + ")";
    return false;
  };

  for (;;) {
    // The request in hand is answered before another byte is taken, but while a long call
    // runs (one request read ahead).
    if (decoder.hasFrame() || ahead) {
      RpcSession::Prepared call;
      if (ahead) {
        call = std::move(*ahead);
        ahead.reset();
        callHeld = aheadHeld;
        aheadHeld = 0;
      } else {
        call = prepare(callHeld);
      }
      ++calls;
      std::string response;
      bool answered = false;
      if (call.runsLong() && callThread.usable()) {
        if (callThread.start(session, call)) {
          readAhead();
          CallThread::Answer answer = callThread.wait();
          if (!answer.failure.empty()) {
            reason = "dropped: its call failed (" + answer.failure + ")";
            break;
          }
          response = std::move(answer.frame);
          answered = true;
        } else {
          logAbout(peer +
                   ": the call runs on the connection's own thread: a second thread "
                   "cannot be started (" +
                   callThread.refusal() + ")");
        }
      }
      if (!answered) response = session.answer(std::move(call));
      callHeld = 0;
      account();
      if (session.attached()) decoder.setMaxFrameSize(settings.maxFrameSize);
      if (!send(response)) break;
      if (settings.idleTimeoutMs > 0) idleDeadline.setRemainingTime(settings.idleTimeoutMs);
      if (session.closing()) {
        reason = "closed: a request before attaching was refused";
        socket.flush();
        break;
      }
      continue;
    }
    // A request whose buffer could not be allocated was read and dropped: refused.
    if (const std::optional<std::uint32_t> dropped = decoder.takeDropped()) {
      ++calls;
      admitted = 0;
      account();
      logAbout(peer + ": refused a request: " + noMemoryFor(*dropped));
      if (!send(protocol::encodeErrorFrame("null", protocol::kServerError,
                                           noMemoryFor(*dropped) + "; try again later")))
        break;
      continue;
    }
    if (stopping) {
      // A frame half received may be finished for a moment, unless it waits for the budget.
      if (!decoder.midFrame() || decoder.awaitingAdmission() || stopGraceOver()) {
        // A client that left just before the stop is logged as having left.
        if (unreadAt == unreadEnd && socket.bytesAvailable() == 0 && !socket.waitForReadyRead(0) &&
            socket.error() == QAbstractSocket::RemoteHostClosedError)
          break;
        reason = "closed: the server is stopping";
        break;
      }
    }
    if (!session.attached() && attachDeadline.hasExpired()) {
      reason = "closed: not attached within " + seconds(settings.attachTimeoutMs);
      break;
    }
    if (!session.attached() && place_->taken()) {
      reason = "closed: not attached yet, and a newer connection took its place";
      break;
    }
    if (decoder.awaitingAdmission()) {
      admit(kStopPollMs);
      continue;
    }
    if (decoder.midFrame() && frameDeadline.hasExpired()) {
      reason = "dropped: a frame stayed unfinished for " + seconds(settings.frameTimeoutMs) +
               " after its first byte";
      break;
    }
    if (!decoder.midFrame() && idleDeadline.hasExpired()) {
      reason = "closed: idle, no request for " + seconds(settings.idleTimeoutMs);
      break;
    }
    if (feedFault || unreadAt < unreadEnd) {
      if (!feedFault && feed()) continue;
      refuseFrame(socket, *feedFault);
      reason = "dropped: " + *feedFault + "; answered with an error";
      break;
    }
    if (!decoder.midFrame()) giveBackKept();
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kStopPollMs)) {
      if (socket.error() == QAbstractSocket::RemoteHostClosedError) break;
      if (socket.error() != QAbstractSocket::SocketTimeoutError) {
        reason = "dropped: " + socket.errorString().toStdString();
        break;
      }
      continue;
    }
    const qint64 n = socket.read(buffer, kSocketBufferBytes);
    if (n < 0) {
      reason = "dropped: " + socket.errorString().toStdString();
      break;
    }
    unreadAt = 0;
    unreadEnd = static_cast<std::size_t>(n);
  }
  // Its socket was shut down for the newcomer, wherever it waited.
  if (!session.attached() && place_->taken())
    reason = "closed: not attached yet, and a newer connection took its place";
  logAbout("connection from " + peer + " " + reason + " (" + std::to_string(calls) +
           " requests, the largest " + std::to_string(largest) + " bytes)");
}

bool ConnectionWorker::writeFrame(QTcpSocket& socket, const std::string& frame) {
  if (socket.write(frame.data(), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size()))
    return false;
  const QDeadlineTimer deadline(shared_.settings.frameTimeoutMs);
  while (socket.bytesToWrite() > 0) {
    if (deadline.hasExpired() || stopGraceOver()) return false;
    const int wait = static_cast<int>(std::min<qint64>(kStopPollMs, deadline.remainingTime()));
    if (!socket.waitForBytesWritten(wait) && socket.state() != QAbstractSocket::ConnectedState)
      return false;
  }
  return true;
}

bool ConnectionWorker::stopGraceOver() {
  if (!shared_.stopping) return false;
  if (!stopDeadline_) stopDeadline_.emplace(kStopGraceMs);
  return stopDeadline_->hasExpired();
}

void ConnectionWorker::refuseFrame(QTcpSocket& socket, const std::string& why) {
  const std::string frame = protocol::encodeErrorFrame("null", protocol::kInvalidRequest, why);
  if (!writeFrame(socket, frame)) return;
  // Until the peer has been quiet for a moment or closes, the frame timeout at most.
  const QDeadlineTimer deadline(shared_.settings.frameTimeoutMs);
  char sink[4096];
  while (!shared_.stopping && !deadline.hasExpired()) {
    while (socket.read(sink, sizeof sink) > 0) {
    }
    const int wait = static_cast<int>(std::min<qint64>(kQuietMs, deadline.remainingTime()));
    if (!socket.waitForReadyRead(wait)) return;
  }
}

}  // namespace imq::server
