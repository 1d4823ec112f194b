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

QuoteServer::QuoteServer(ConnectionSettings settings)
    : settings_(std::move(settings)), slots_(settings_.maxConnections, settings_.maxConnections) {}

QuoteServer::~QuoteServer() {
  shutdown();
}

void QuoteServer::incomingConnection(qintptr socketDescriptor) {
  reap();
  if (stopping_) {
    ::close(static_cast<int>(socketDescriptor));
    return;
  }
  std::shared_ptr<ConnectionSlots::Place> place = slots_.open();
  if (!place) {
    refuse(socketDescriptor);
    return;
  }
  workers_.push_back(std::make_unique<ConnectionWorker>(socketDescriptor, settings_, slots_,
                                                        std::move(place), stopping_));
}

void QuoteServer::refuse(qintptr descriptor) {
  const std::string why =
      "the application server already has its most connections not attached yet (" +
      std::to_string(slots_.maxUnattached()) + ", max-connections), all of them new";
  if (refusing_ >= kMaxRefusing) {
    logLine("a new connection closed unanswered: " + why);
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
  logLine("connection from " + peerOf(*socket) + " refused: " + why);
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
  close();
  stopping_ = true;
  workers_.clear();  // each worker's destructor waits for its thread
}

}  // namespace imq::server
