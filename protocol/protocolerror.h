#pragma once
// A fault of the wire protocol: an oversized or malformed frame, a message that is not the
// JSON-RPC it should be. Carries the JSON-RPC error code the server answers with.

#include <string>

#include "base/errors.h"

namespace imq::protocol {

// JSON-RPC 2.0 error codes, and the application's own for attaching.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kServerError = -32000;    // the server cannot serve (its store is down)
inline constexpr int kUnknownObject = -32001;  // rpc.attach named an object not offered
inline constexpr int kNotAttached = -32002;    // a call before a successful rpc.attach
inline constexpr int kServerBusy = -32003;     // the server serves its most connections already
inline constexpr int kAccessDenied = -32004;   // rpc.attach without the server's access token

class ProtocolError : public EConnectionError {
 public:
  ProtocolError(int code, const std::string& message) : EConnectionError(message), code_(code) {}
  ~ProtocolError() override;
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace imq::protocol
