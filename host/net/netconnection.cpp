#include "host/net/netconnection.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>
#include <climits>

#include "protocol/frame.h"
#include "protocol/jsonrpc.h"

namespace imq::net {

namespace {

std::string durationText(std::chrono::milliseconds t) {
  if (t.count() % 1000 == 0) return std::to_string(t.count() / 1000) + " s";
  return std::to_string(t.count()) + " ms";
}

int remainingMs(const QDeadlineTimer& deadline) {
  qint64 left = deadline.remainingTime();
  if (left < 0) return INT_MAX;  // never: only for a deadline that does not expire
  return static_cast<int>(std::min<qint64>(left, INT_MAX));
}

}  // namespace

struct TNetConnection::Impl {
  std::unique_ptr<QTcpSocket> socket;
  protocol::FrameDecoder decoder;
  std::int64_t nextId = 1;
  bool attached = false;
};

// A call that cannot go on: the connection is closed before this is raised, so that the
// next call connects afresh.
class CallFailure {
 public:
  CallFailure(TNetConnection& c, std::string method, std::chrono::milliseconds timeout)
      : c_(c), method_(std::move(method)), timeout_(timeout) {}
  [[noreturn]] void broke(const std::string& why) const {
    fail("The connection to the application server at " + where() + " broke during " + method_ +
         ": " + why);
  }
  [[noreturn]] void timedOut() const {
    fail("The application server at " + where() + " did not answer " + method_ + " within " +
         durationText(timeout_) + "; the connection was closed");
  }
  [[noreturn]] void malformed(const std::string& why) const {
    fail("The application server at " + where() + " sent a malformed answer to " + method_ + ": " +
         why);
  }

 private:
  std::string where() const { return c_.Host() + ":" + std::to_string(c_.Port()); }
  [[noreturn]] void fail(const std::string& text) const {
    c_.SetConnected(false);
    throw EConnectionError(text);
  }
  TNetConnection& c_;
  std::string method_;
  std::chrono::milliseconds timeout_;
};

OleVariant TAppServer::Call(const std::string& method, std::vector<OleVariant*> args) {
  return connection_->invoke(method, args);
}

OleVariant TAppServer::Call(const std::string& method, std::vector<OleVariant> args) {
  std::vector<OleVariant*> pointers;
  pointers.reserve(args.size());
  for (OleVariant& a : args) pointers.push_back(&a);
  return connection_->invoke(method, pointers);
}

TNetConnection::TNetConnection(std::string name)
    : name_(std::move(name)), d_(std::make_unique<Impl>()) {}

TNetConnection::~TNetConnection() {
  close();
}

std::string TNetConnection::address() const {
  return host_ + ":" + std::to_string(port_);
}

bool TNetConnection::Connected() const {
  return d_->attached;
}

void TNetConnection::SetConnected(bool value) {
  if (!value) {
    close();
    return;
  }
  if (Connected()) return;
  if (BeforeConnect) BeforeConnect(*this);
  try {
    open();
    lastError_.clear();
  } catch (const EConnectionError& e) {
    lastError_ = e.what();
    if (throwException_) throw;
  }
}

TAppServer TNetConnection::AppServer() {
  if (!Connected()) {
    if (BeforeConnect) BeforeConnect(*this);
    try {
      open();
      lastError_.clear();
    } catch (const EConnectionError& e) {
      lastError_ = e.what();
      throw;
    }
  }
  return TAppServer(*this);
}

void TNetConnection::close() {
  d_->attached = false;
  if (d_->socket) {
    d_->socket->abort();
    d_->socket.reset();
  }
}

void TNetConnection::open() {
  close();
  const std::string where = address();
  auto refuse = [&](const std::string& why) -> void {
    throw EConnectionError("Cannot connect to the application server at " + where + ": " + why);
  };
  if (host_.empty()) refuse("no host is set");
  if (port_ <= 0 || port_ > 65535) refuse("the port is not between 1 and 65535");

  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
  if (!socket->waitForConnected(
          static_cast<int>(std::min<std::int64_t>(connectTimeout_.count(), INT_MAX)))) {
    if (socket->error() == QAbstractSocket::SocketTimeoutError)
      refuse("no answer within " + durationText(connectTimeout_));
    refuse(socket->errorString().toStdString());
  }
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  d_->socket = std::move(socket);
  d_->decoder = protocol::FrameDecoder(maxFrameSize_);
  d_->attached = true;  // for the attach call itself; undone below on failure

  OleVariant objectName(serverName_);
  // Attaching is part of connecting: a server that takes the connection but does not answer
  // fails within the connect timeout, not the (much longer) call timeout.
  protocol::Response response = roundTrip(protocol::kAttachMethod, {&objectName}, connectTimeout_);
  if (response.isError) {
    close();
    throw EConnectionError("Cannot attach to \"" + serverName_ + "\" at the application server " +
                           where + ": " + response.errorMessage);
  }
}

OleVariant TNetConnection::invoke(const std::string& method, const std::vector<OleVariant*>& args) {
  protocol::Response response = roundTrip(method, args, callTimeout_);
  if (response.isError)
    throw EConnectionError("The application server at " + address() + " refused " + method + ": " +
                           response.errorMessage);
  if (!response.byref.empty()) {
    if (response.byref.size() != args.size())
      CallFailure(*this, method, callTimeout_)
          .malformed("it hands back " + std::to_string(response.byref.size()) +
                     " by-reference values for " + std::to_string(args.size()) + " arguments");
    for (std::size_t i = 0; i < args.size(); ++i) *args[i] = std::move(response.byref[i]);
  }
  return std::move(response.value);
}

protocol::Response TNetConnection::roundTrip(const std::string& method,
                                             const std::vector<OleVariant*>& args,
                                             std::chrono::milliseconds timeout) {
  CallFailure failure(*this, method, timeout);
  if (!Connected())
    throw EConnectionError("Not connected to the application server at " + address() +
                           " (calling " + method + ")");
  QTcpSocket& socket = *d_->socket;
  // An event loop may have seen the server go away since the last call.
  if (socket.state() != QAbstractSocket::ConnectedState)
    failure.broke(socket.errorString().toStdString());

  const std::int64_t id = d_->nextId++;
  std::string frame;
  try {
    std::vector<const OleVariant*> params(args.begin(), args.end());
    frame = protocol::encodeRequestFrame(id, method, params, protocol::TextCoding::Cp1252);
    protocol::checkFrameSize(frame.size() - protocol::kFrameHeaderSize, maxFrameSize_);
  } catch (const protocol::ProtocolError& e) {
    // Nothing was sent: the connection stays as it is.
    throw EConnectionError("Cannot send " + method + " to the application server: " + e.what());
  }

  QDeadlineTimer deadline(timeout.count());
  if (socket.write(frame.data(), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size()))
    failure.broke(socket.errorString().toStdString());
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(remainingMs(deadline))) {
      if (socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
        failure.timedOut();
      failure.broke(socket.errorString().toStdString());
    }
  }

  std::string payload;
  try {
    char buffer[65536];
    while (!d_->decoder.hasFrame()) {
      if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(deadline))) {
        if (socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
          failure.timedOut();
        failure.broke(socket.errorString().toStdString());
      }
      qint64 n;
      while ((n = socket.read(buffer, sizeof buffer)) > 0)
        d_->decoder.feed(buffer, static_cast<std::size_t>(n));
      if (n < 0) failure.broke(socket.errorString().toStdString());
    }
    payload = d_->decoder.takeFrame();
  } catch (const protocol::ProtocolError& e) {
    failure.malformed(e.what());
  }
  if (d_->decoder.hasFrame() || d_->decoder.midFrame())
    failure.malformed("more than one answer to one request");

  protocol::Response response;
  try {
    response = protocol::parseResponse(payload, protocol::TextCoding::Cp1252);
  } catch (const protocol::ProtocolError& e) {
    failure.malformed(e.what());
  }
  // A server that could not read the request answers with a null id (0 here).
  if (response.id != id && !(response.isError && response.id == 0))
    failure.malformed("the answer is to another request");
  return response;
}

}  // namespace imq::net
