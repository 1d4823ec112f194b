#pragma once
// One connection's conversation: the attach to a server object by name, then the calls to
// that object, each request frame answered by one response frame. No sockets here.

#include <functional>
#include <memory>
#include <string>

#include "apps/server/core/serverobject.h"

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

  const std::string& objectName() const { return objectName_; }
  bool attached() const { return object_ != nullptr; }
  // True once the connection should be closed after the response just handed out.
  bool closing() const { return closing_; }

 private:
  std::string answer(const std::string& requestJson);
  std::string attach(const std::string& idJson, std::vector<OleVariant>& params);

  ServerObjectFactory factory_;
  Log log_;
  std::string accessToken_;
  bool closing_ = false;
  std::unique_ptr<IServerObject> object_;
  std::string objectName_;
};

}  // namespace imq::server
