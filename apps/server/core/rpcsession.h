#pragma once
// One connection's conversation: the attach to a server object by name, then the calls to
// that object, each request frame answered by one response frame. No sockets here.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/server/core/serverobject.h"
#include "protocol/jsonrpc.h"
#include "protocol/protocolerror.h"

namespace imq::server {

class RpcSession {
 public:
  using Log = std::function<void(const std::string&)>;

  // log receives one line per failed call (never the arguments). With an access token, an
  // attach must present the same token. Before a successful attach a peer has one request:
  // any other, or a refused attach, ends the session (closing()). The factory may refuse an
  // attach with a ProtocolError of its own (the server being full), answered as it is.
  RpcSession(ServerObjectFactory factory, Log log, std::string accessToken = {});
  ~RpcSession();

  // Answers one request (the JSON of a frame). Returns the response frame, or an empty string
  // for a notification. Never raises: every fault becomes an error response.
  std::string handle(const std::string& requestJson);

  // handle in two steps, so that a request can be read and prepared while the call before it
  // runs on another thread: prepare parses it and has the object do its work ahead
  // (IServerObject::prepare); answer makes the call. Requests are answered in the order they
  // were prepared, each prepared after the one before was answered or while it runs.
  struct Prepared {
    protocol::Request request;
    std::optional<protocol::ProtocolError> fault;  // the request did not parse
    std::unique_ptr<IServerObject::Ahead> ahead;
    // Worth its call running beside the reading of the next request.
    bool runsLong() const { return ahead != nullptr; }
    // The heap bytes it holds: its arguments and what was prepared ahead.
    std::size_t heldBytes() const noexcept;
  };
  Prepared prepare(const std::string& requestJson) const;
  // The same for a frame the caller gives up, whose buffer the largest packet argument takes.
  // A request the server has not the memory to read is answered with an error.
  Prepared prepare(std::string&& requestJson) const;
  std::string answer(Prepared prepared);

  const std::string& objectName() const { return objectName_; }
  bool attached() const { return object_ != nullptr; }
  // True once the connection should be closed after the response just handed out.
  bool closing() const { return closing_; }
  // What the attached object keeps for the requests to come (IServerObject::keptBytes), and
  // giving it back; safe while a call runs.
  std::size_t keptBytes() const noexcept { return object_ ? object_->keptBytes() : 0; }
  void releaseKept() noexcept {
    if (object_) object_->releaseKept();
  }

 private:
  template <class Json>
  Prepared prepareFrom(Json&& requestJson) const;
  std::string call(Prepared& prepared);
  std::string attach(const std::string& idJson, std::vector<OleVariant>& params);

  ServerObjectFactory factory_;
  Log log_;
  std::string accessToken_;
  bool closing_ = false;
  std::unique_ptr<IServerObject> object_;
  std::string objectName_;
};

}  // namespace imq::server
