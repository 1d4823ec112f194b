#pragma once
// The host's connection component: a TCP connection to the application server, attached to
// one server object by name, with calls by method name. Calls are synchronous and let no
// window messages through; every wait has a timeout, so a dead or hung server gives an
// EConnectionError instead of a frozen screen. Its texts are in the user's language (1252).
// A call may also be split into Begin (the request is sent) and End (its answer is read), on
// the same thread, so that the caller works while the server does; at most one call is in
// flight on a connection.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/olevariant.h"
#include "host/core/settings.h"

class QDeadlineTimer;

namespace imq::protocol {
struct Response;
}

namespace imq::net {

class TNetConnection;

// The connection's own settings cannot be used as they stand (no server named, a port out of
// range, a CA file that cannot be read): nothing was tried on the network.
class IMQ_EXPORT EConnectionSetting : public EConnectionError {
 public:
  using EConnectionError::EConnectionError;
  ~EConnectionSetting() override;
};

// A pinned connection was found closed: the call was not made, and what went over the closed
// connection cannot go on over another.
class IMQ_EXPORT EConnectionLost : public EConnectionError {
 public:
  using EConnectionError::EConnectionError;
  ~EConnectionLost() override;
};

// A request whose bytes were made ahead of its Begin (TAppServer::Prepare).
struct TPreparedCall {
  std::string method;
  std::int64_t id = 0;
  std::size_t argCount = 0;
  std::string frame;
  std::exception_ptr failure;  // the request could not be made: Begin raises this
};

// The attached server object. Obtained from TNetConnection::AppServer() right before a call.
class IMQ_EXPORT TAppServer {
 public:
  explicit TAppServer(TNetConnection& connection) : connection_(&connection) {}
  // Calls method with the arguments and returns the method's result variant. Arguments passed
  // by pointer are by reference: they take the values the server hands back after the call.
  // Raises EConnectionError when the call cannot be made or answered.
  OleVariant Call(const std::string& method, std::vector<OleVariant*> args);
  OleVariant Call(const std::string& method, std::vector<OleVariant> args);
  // Call("M", {&a, &b}) and Call("M", {}): without it a pointer list would also convert to
  // variants (through bool).
  OleVariant Call(const std::string& method, std::initializer_list<OleVariant*> args) {
    return Call(method, std::vector<OleVariant*>(args));
  }
  // The first half of a call: sends the request (raising as Call does when that fails) and
  // returns without waiting for the answer. A Call made before End first reads the answers of
  // the calls begun and keeps them (or their failures) for their Ends. A second Begin may
  // follow before the first is ended (the server answers in order; each End takes the oldest);
  // with the connection of the first gone it raises instead of connecting afresh. A Begin while
  // TNetConnection::kMaxCallsBegun calls wait for their End raises std::logic_error, and nothing
  // is sent.
  void Begin(const std::string& method, std::vector<OleVariant> args);
  // Begin in two steps, so that a large request is made while the call begun before still
  // waits for its answer: Prepare makes the request's bytes and sends nothing (it raises
  // nothing a Begin would: a request that cannot be made raises at its Begin); Begin of the
  // prepared call then does what Begin(method, args) does.
  TPreparedCall Prepare(const std::string& method, const std::vector<OleVariant>& args);
  void Begin(TPreparedCall call);
  // The second half: waits (up to CallTimeout) for the answer of the oldest Begin and returns
  // its result variant, or raises what Call would have raised. A connection found dead here
  // is a failure of that call, never a reason to send it again. Raises std::logic_error when
  // no Begin is waiting for its End.
  OleVariant End();

 private:
  TNetConnection* connection_;
};

class IMQ_EXPORT TNetConnection {
 public:
  using TNotifyEvent = std::function<void(TNetConnection&)>;

  explicit TNetConnection(std::string name = {});
  ~TNetConnection();
  TNetConnection(const TNetConnection&) = delete;
  TNetConnection& operator=(const TNetConnection&) = delete;

  const std::string& Name() const { return name_; }

  void SetHost(const std::string& host) { host_ = host; }
  const std::string& Host() const { return host_; }
  void SetPort(int port) { port_ = port; }
  int Port() const { return port_; }
  void SetServerName(const std::string& serverName) { serverName_ = serverName; }
  const std::string& ServerName() const { return serverName_; }
  // With ThrowException false, a failed connect leaves the component disconnected and keeps
  // the error text in LastError(); with true it raises EConnectionError.
  void SetThrowException(bool value) { throwException_ = value; }
  bool ThrowException() const { return throwException_; }

  // The TCP connect, and then the attach, each within ConnectTimeout (default 5 s); a call
  // within CallTimeout (default 120 s).
  std::chrono::milliseconds ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(std::chrono::milliseconds t) { connectTimeout_ = t; }
  std::chrono::milliseconds CallTimeout() const { return callTimeout_; }
  void SetCallTimeout(std::chrono::milliseconds t) { callTimeout_ = t; }
  // The access token sent when attaching, and TLS. Until SetAccess is called, the host's
  // WebAccess() as it stands at each opening.
  void SetAccess(ServerAccess access);
  const ServerAccess& Access() const;
  // The largest frame taken from or sent to the server, in bytes (default 64 MiB).
  std::uint32_t MaxFrameSize() const { return maxFrameSize_; }
  void SetMaxFrameSize(std::uint32_t bytes) { maxFrameSize_ = bytes; }

  // Opening runs BeforeConnect first, then connects to Host:Port and attaches to ServerName.
  void SetConnected(bool value);
  // True from a successful opening until SetConnected(false) or a call that broke the
  // connection (a dead, hung or garbling server); the next call then connects afresh.
  // A connection the server has closed since the last call (a restart, its idle limit) is
  // found before the next call is sent, and that call goes over a new connection; a call
  // that was sent and then lost is never sent again by itself: it raises.
  bool Connected() const;
  const std::string& LastError() const { return lastError_; }
  // A Begin is waiting for its End (its answer may already have been read by a later Call).
  bool CallPending() const { return CallsPending() > 0; }
  // How many: at most kMaxCallsBegun.
  int CallsPending() const;
  static constexpr std::size_t kMaxCallsBegun = 2;

  // The server object. Connects first when not connected, or when the server has closed the
  // connection (raising EConnectionError, naming host and port, if that fails whatever
  // ThrowException says); not while a begun call waits for its End, nor while pinned.
  TAppServer AppServer();

  // While pinned, the connection is never opened again by itself: a call that finds it closed
  // (the server closed it, or an earlier call broke it) raises EConnectionLost instead of
  // connecting afresh, since what the server holds for this connection (an import's lease, its
  // history row) is not a new connection's. An import pins its connection from its clearing
  // to its end. SetConnected(true) still opens it.
  void SetPinned(bool value) { pinned_ = value; }
  bool Pinned() const { return pinned_; }

  // What the server attached to announced it offers (protocol/rdmcontract.h's features), as of
  // the last opening; nothing while not connected, or from a server older than the features.
  bool ServerOffers(const std::string& feature) const;

  TNotifyEvent BeforeConnect;

 private:
  friend class TAppServer;
  OleVariant invoke(const std::string& method, const std::vector<OleVariant*>& args);
  TPreparedCall prepare(const std::string& method,
                        const std::vector<const OleVariant*>& params) noexcept;
  void begin(TPreparedCall call);
  OleVariant end();
  // A call's failure when the connection closed before its answer came.
  EConnectionError interrupted() const;
  // Reads the answer of the call begun, if it is still on the connection, and keeps it (or its
  // failure) for End.
  void finishInFlight() noexcept;
  // Reads and checks the answer of the call begun as method with argCount arguments.
  OleVariant answerOf(const std::string& method, std::int64_t id, std::size_t argCount);
  // Sends one request and reads its response; raises EConnectionError (closing the
  // connection) when that fails. A JSON-RPC error comes back as a response.
  protocol::Response roundTrip(const std::string& method, const std::vector<OleVariant*>& args,
                               std::chrono::milliseconds timeout);
  // The two halves of roundTrip, each within the deadline (timeout names it in the texts);
  // send returns the request's id, and sends a prepared request when given one.
  std::int64_t send(const std::string& method, const std::vector<const OleVariant*>& args,
                    std::chrono::milliseconds timeout, const QDeadlineTimer& deadline);
  void send(const TPreparedCall& call, std::chrono::milliseconds timeout,
            const QDeadlineTimer& deadline);
  protocol::Response receive(const std::string& method, std::int64_t id,
                             std::chrono::milliseconds timeout, const QDeadlineTimer& deadline);
  // The result of a response to a call with these arguments (written back by reference).
  OleVariant resultOf(const std::string& method, protocol::Response response,
                      const std::vector<OleVariant*>& args);
  void open();
  void close();
  // Opens the connection when it is closed or the server has closed it.
  void ensureOpen();
  bool linkLost();
  std::string address() const;

  struct Impl;
  std::string name_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  std::string serverName_;
  bool throwException_ = true;
  bool pinned_ = false;
  std::chrono::milliseconds connectTimeout_{5000};
  std::chrono::milliseconds callTimeout_{120000};
  std::uint32_t maxFrameSize_;
  std::string lastError_;
  bool hasAccess_ = false;
  ServerAccess access_;
  std::unique_ptr<Impl> d_;
};

}  // namespace imq::net
