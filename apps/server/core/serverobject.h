#pragma once
// A server object that a connection attaches to by name, and its methods called by name.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/olevariant.h"

namespace imq::server {

class IServerObject {
 public:
  struct Outcome {
    OleVariant value;               // the method's result variant
    std::vector<OleVariant> byref;  // the by-reference arguments after the call; empty if none
    std::string failure;            // set when the method failed (value says so too), for logs
  };

  virtual ~IServerObject() = default;
  // The value of the attach's answer: what the object announces of itself to its client.
  virtual OleVariant attachAnswer() const { return OleVariant(true); }
  // Runs method. A fault of the call itself raises protocol::ProtocolError: an unknown method
  // (kMethodNotFound), a wrong number of arguments (kInvalidParams). A failure of the method's
  // work is an outcome whose value is [false, text, null]. Texts are UTF-8.
  virtual Outcome call(const std::string& method, std::vector<OleVariant>& params) = 0;

  // Work on a call's arguments done ahead of the call: the connection reads and prepares the
  // next request while the call before it still runs on another thread, so prepare may touch
  // nothing that a call uses, but what it made for itself. Null when there is nothing to do
  // ahead for the method; else the call is made by callPrepared with what prepare returned.
  // Never raises: a failure is the call's to report.
  struct Ahead {
    virtual ~Ahead() = default;
    // The heap bytes it holds, which the server counts against its request budget.
    virtual std::size_t heldBytes() const noexcept { return 0; }
  };
  virtual std::unique_ptr<Ahead> prepare(const std::string& method,
                                         const std::vector<OleVariant>& params) noexcept {
    (void)method, (void)params;
    return nullptr;
  }
  virtual Outcome callPrepared(const std::string& method, std::vector<OleVariant>& params,
                               std::unique_ptr<Ahead> ahead) {
    (void)ahead;
    return call(method, params);
  }

  // The heap bytes the object keeps between calls only to reuse them for the requests to come,
  // which the server counts against its request budget; and giving them back when the budget
  // wants them. Called on the connection's thread, possibly while a call runs.
  virtual std::size_t keptBytes() const noexcept { return 0; }
  virtual void releaseKept() noexcept {}
};

// Makes the object offered under name for one connection: null when no object has that name;
// raises when the object cannot be made (its store cannot be opened).
using ServerObjectFactory = std::function<std::unique_ptr<IServerObject>(const std::string& name)>;

// The same for a connection from client (its peer address and port, "127.0.0.1:50412"), which
// the object may record.
using ConnectionObjectFactory = std::function<std::unique_ptr<IServerObject>(
    const std::string& name, const std::string& client)>;

}  // namespace imq::server
