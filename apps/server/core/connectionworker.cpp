#include "apps/server/core/connectionworker.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <memory>

#include "apps/server/core/rpcsession.h"
#include "apps/server/core/serverlog.h"
#include "protocol/frame.h"

namespace imq::server {

namespace {

// How often an idle connection looks whether the server is stopping.
constexpr int kStopPollMs = 200;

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

std::string seconds(int ms) {
  return std::to_string(ms / 1000) + (ms % 1000 ? "." + std::to_string(ms % 1000) : "") + " s";
}

}  // namespace

std::string peerOf(const QAbstractSocket& socket) {
  QString host = socket.peerAddress().toString();
  if (socket.peerAddress().protocol() == QAbstractSocket::IPv6Protocol) host = "[" + host + "]";
  return host.toStdString() + ":" + std::to_string(socket.peerPort());
}

ConnectionWorker::ConnectionWorker(qintptr socketDescriptor, const ConnectionSettings& settings,
                                   const std::atomic<bool>& stopping)
    : settings_(settings), stopping_(stopping) {
  thread_ = std::thread([this, socketDescriptor] {
    run(socketDescriptor);
    finished_ = true;
  });
}

ConnectionWorker::~ConnectionWorker() {
  thread_.join();
}

void ConnectionWorker::run(qintptr descriptor) {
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
  const std::string peer = peerOf(socket);
  logLine("connection from " + peer + " opened");
  if (tls) {
    tls->setSslConfiguration(*settings_.tls);
    tls->startServerEncryption();
    if (!tls->waitForEncrypted(settings_.frameTimeoutMs)) {
      logLine("connection from " + peer + " dropped: the TLS handshake failed (" +
              handshakeFailure(*tls) + ")");
      socket.abort();
      return;
    }
  }
  std::string reason = "closed by the client";

  RpcSession session([&](const std::string& name) { return settings_.factory(name, peer); },
                     [&](const std::string& text) { logLine(peer + ": " + text); },
                     settings_.accessToken);
  protocol::FrameDecoder decoder(settings_.maxFrameSize);
  QDeadlineTimer frameDeadline;  // while a frame is half received: since its first byte
  QDeadlineTimer idleDeadline = settings_.idleTimeoutMs > 0
                                    ? QDeadlineTimer(settings_.idleTimeoutMs)
                                    : QDeadlineTimer(QDeadlineTimer::Forever);
  std::uint64_t calls = 0;
  std::size_t largest = 0;
  char buffer[65536];
  for (;;) {
    bool written = true;
    while (written && decoder.hasFrame()) {
      std::string request = decoder.takeFrame();
      largest = std::max(largest, request.size());
      ++calls;
      written = writeFrame(socket, session.handle(request), settings_.frameTimeoutMs);
      if (settings_.idleTimeoutMs > 0) idleDeadline.setRemainingTime(settings_.idleTimeoutMs);
    }
    if (!written) {
      reason =
          "dropped: the response could not be sent (" + socket.errorString().toStdString() + ")";
      break;
    }
    if (session.closing()) {
      reason = "closed: its attach was refused";
      socket.flush();
      break;
    }
    if (stopping_ && !decoder.midFrame()) {
      // A client that left just before the stop is logged as having left.
      if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(0) &&
          socket.error() == QAbstractSocket::RemoteHostClosedError)
        break;
      reason = "closed: the server is stopping";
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
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kStopPollMs)) {
      if (socket.error() == QAbstractSocket::RemoteHostClosedError) break;
      if (socket.error() != QAbstractSocket::SocketTimeoutError) {
        reason = "dropped: " + socket.errorString().toStdString();
        break;
      }
      continue;
    }
    const bool wasMidFrame = decoder.midFrame();
    try {
      qint64 n;
      while ((n = socket.read(buffer, sizeof buffer)) > 0)
        decoder.feed(buffer, static_cast<std::size_t>(n));
    } catch (const protocol::ProtocolError& e) {
      reason = std::string("dropped: ") + e.what();
      break;
    }
    // A frame began with these bytes: the one in progress before them, if any, is complete.
    if (decoder.midFrame() && (!wasMidFrame || decoder.hasFrame()))
      frameDeadline.setRemainingTime(settings_.frameTimeoutMs);
  }
  socket.abort();
  logLine("connection from " + peer + " " + reason + " (" + std::to_string(calls) +
          " requests, the largest " + std::to_string(largest) + " bytes)");
}

}  // namespace imq::server
