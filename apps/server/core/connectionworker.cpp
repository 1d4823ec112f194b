#include "apps/server/core/connectionworker.h"

#include <unistd.h>
#include <QDeadlineTimer>
#include <QTcpSocket>

#include "apps/server/core/rpcsession.h"
#include "apps/server/core/serverlog.h"
#include "protocol/frame.h"

namespace imq::appserver {

namespace {

// How often an idle connection looks whether the server is stopping.
constexpr int kStopPollMs = 200;

std::string peerOf(const QTcpSocket& socket) {
  QString host = socket.peerAddress().toString();
  if (socket.peerAddress().protocol() == QAbstractSocket::IPv6Protocol) host = "[" + host + "]";
  return host.toStdString() + ":" + std::to_string(socket.peerPort());
}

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

}  // namespace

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
  QTcpSocket socket;
  if (!socket.setSocketDescriptor(descriptor)) {
    logLine("cannot take a new connection: " + socket.errorString().toStdString());
    ::close(static_cast<int>(descriptor));
    return;
  }
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  const std::string peer = peerOf(socket);
  logLine("connection from " + peer + " opened");
  std::string reason = "closed by the client";

  RpcSession session([&](const std::string& name) { return settings_.factory(name, peer); },
                     [&](const std::string& text) { logLine(peer + ": " + text); });
  protocol::FrameDecoder decoder(settings_.maxFrameSize);
  QDeadlineTimer frameDeadline;  // while a frame is half received: since its last byte
  char buffer[65536];
  for (;;) {
    bool written = true;
    while (written && decoder.hasFrame())
      written = writeFrame(socket, session.handle(decoder.takeFrame()), settings_.ioTimeoutMs);
    if (!written) {
      reason =
          "dropped: the response could not be sent (" + socket.errorString().toStdString() + ")";
      break;
    }
    if (stopping_ && !decoder.midFrame()) {
      reason = "closed: the server is stopping";
      break;
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kStopPollMs)) {
      if (socket.error() == QAbstractSocket::RemoteHostClosedError) break;
      if (socket.error() != QAbstractSocket::SocketTimeoutError) {
        reason = "dropped: " + socket.errorString().toStdString();
        break;
      }
      if (decoder.midFrame() && frameDeadline.hasExpired()) {
        reason = "dropped: a frame stayed unfinished, no byte for " +
                 std::to_string(settings_.ioTimeoutMs) + " ms";
        break;
      }
      continue;
    }
    try {
      qint64 n;
      while ((n = socket.read(buffer, sizeof buffer)) > 0)
        decoder.feed(buffer, static_cast<std::size_t>(n));
    } catch (const protocol::ProtocolError& e) {
      reason = std::string("dropped: ") + e.what();
      break;
    }
    if (decoder.midFrame()) frameDeadline.setRemainingTime(settings_.ioTimeoutMs);
  }
  socket.abort();
  logLine("connection from " + peer + " " + reason);
}

}  // namespace imq::appserver
