#include "apps/server/core/quoteserver.h"

#include <unistd.h>

#include <QSslSocket>
#include <QTimer>
#include <algorithm>

#include "apps/server/core/serverlog.h"
#include "protocol/jsonrpc.h"

namespace imq::server {

namespace {

// Refusals in progress at once; past this a connection is closed without a word.
constexpr int kMaxRefusing = 64;
constexpr int kRefusalLingerMs = 5000;

}  // namespace

QuoteServer::QuoteServer(ConnectionSettings settings) : settings_(std::move(settings)) {}

QuoteServer::~QuoteServer() {
  shutdown();
}

void QuoteServer::incomingConnection(qintptr socketDescriptor) {
  reap();
  if (stopping_) {
    ::close(static_cast<int>(socketDescriptor));
    return;
  }
  if (static_cast<int>(workers_.size()) >= settings_.maxConnections) {
    refuse(socketDescriptor);
    return;
  }
  workers_.push_back(std::make_unique<ConnectionWorker>(socketDescriptor, settings_, stopping_));
}

void QuoteServer::refuse(qintptr descriptor) {
  const std::string why = "already serving its most connections (" +
                          std::to_string(settings_.maxConnections) + ", max-connections)";
  if (refusing_ >= kMaxRefusing) {
    logLine("a new connection closed unanswered: the server is " + why);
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
  logLine("connection from " + peerOf(*socket) + " refused: the server is " + why);
  ++refusing_;
  connect(socket, &QObject::destroyed, this, [this] { --refusing_; });
  const std::string frame = protocol::encodeErrorFrame(
      "null", protocol::kServerBusy, "the application server is " + why + "; try again later");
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
  close();
  stopping_ = true;
  workers_.clear();  // each worker's destructor waits for its thread
}

}  // namespace imq::server
