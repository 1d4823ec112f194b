/*
 * Turns the text of one request into the text of its response, in two steps with a Prepared value
 * carried between them. prepare parses the JSON and stores a parse fault in that value instead of
 * raising it, then lets the attached object work ahead. answer consumes the value: call picks the
 * fault's error frame, the attach or the object's method, and turns exceptions into error frames.
 * prepare only reads the session, while answering an attach sets object_, so an attach has to be
 * answered before the next request is prepared.
 */
#include "apps/server/core/rpcsession.h"

#include <QCryptographicHash>
#include <algorithm>
#include <new>
#include <utility>

#include "protocol/jsonrpc.h"

namespace imq::server {

using protocol::ProtocolError;

namespace {

// Compares the digests, so that the time taken says nothing about where the texts differ,
// nor about the token's length.
bool sameToken(const std::string& presented, const std::string& expected) {
  QByteArray a =
      QCryptographicHash::hash(QByteArray::fromStdString(presented), QCryptographicHash::Sha256);
  QByteArray b =
      QCryptographicHash::hash(QByteArray::fromStdString(expected), QCryptographicHash::Sha256);
  // Both digests are 32 bytes whatever the texts' lengths, so a's size bounds b too. Differences
  // are gathered with OR and the loop has no early exit: a mismatch in the first byte costs as
  // many rounds as one in the last.
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// No server object has a method with a longer name; a longer one is not looked up.
constexpr std::size_t kMaxMethodName = 64;

}  // namespace

RpcSession::RpcSession(ServerObjectFactory factory, Log log, std::string accessToken)
    : factory_(std::move(factory)), log_(std::move(log)), accessToken_(std::move(accessToken)) {}

RpcSession::~RpcSession() = default;

std::string RpcSession::handle(const std::string& requestJson) {
  return answer(prepare(requestJson));
}

namespace {

// Counts the heap behind a value, not the value itself, which its container counts. An array with
// capacity 4 holding two texts of capacity 100 gives 4 * sizeof(OleVariant) + 200; nested arrays
// are added by recursion.
std::size_t heldBy(const OleVariant& v) {
  switch (v.kind()) {
    case OleVariant::Kind::Text:
      return v.toText().capacity();
    case OleVariant::Kind::Packet:
      return v.packetJson().capacity();
    case OleVariant::Kind::Array: {
      const std::vector<OleVariant>& items = v.toArray();
      std::size_t bytes = items.capacity() * sizeof(OleVariant);
      for (const OleVariant& item : items) bytes += heldBy(item);
      return bytes;
    }
    default:
      return 0;
  }
}

}  // namespace

std::size_t RpcSession::Prepared::heldBytes() const noexcept {
  std::size_t bytes = sizeof(Prepared) + request.idJson.capacity() + request.method.capacity() +
                      request.params.capacity() * sizeof(OleVariant);
  for (const OleVariant& p : request.params) bytes += heldBy(p);
  if (ahead) bytes += ahead->heldBytes();
  return bytes;
}

RpcSession::Prepared RpcSession::prepare(const std::string& requestJson) const {
  return prepareFrom(requestJson);
}

RpcSession::Prepared RpcSession::prepare(std::string&& requestJson) const {
  return prepareFrom(std::move(requestJson));
}

template <class Json>
RpcSession::Prepared RpcSession::prepareFrom(Json&& requestJson) const {
  Prepared p;
  // Taken before the parse, because the text may have been moved from by the time the
  // out-of-memory message needs its length.
  const std::size_t size = requestJson.size();
  try {
    // Parses straight into p.request, so that an id stored before a fault is still there for the
    // error response.
    protocol::parseRequest(std::forward<Json>(requestJson), protocol::TextCoding::Utf8, p.request);
  } catch (const ProtocolError& e) {
    p.fault = e;
    return p;
  } catch (const std::bad_alloc&) {
    // Destroys the arguments read so far, giving their memory back before the error text is built.
    p.request.params.clear();
    p.fault = ProtocolError(protocol::kServerError,
                            "the application server has not the memory to read a request of " +
                                std::to_string(size) + " bytes now; try again later");
    return p;
  }
  // Only for an attached object: the attach itself is answered first.
  if (object_ && p.request.method != protocol::kAttachMethod)
    p.ahead = object_->prepare(p.request.method, p.request.params);
  return p;
}

// The check comes after the call, so a successful attach keeps the connection open, while a
// refused second attach does not close it, since object_ is still set.
std::string RpcSession::answer(Prepared prepared) {
  std::string frame = call(prepared);
  // A peer that has not attached yet gets no second try on this connection: whatever it
  // sends next is not read.
  if (!object_) closing_ = true;
  return frame;
}

std::string RpcSession::call(Prepared& prepared) {
  protocol::Request& request = prepared.request;
  // This return bypasses the lambda below: a request that did not parse gets an error frame even
  // when its id is empty.
  if (prepared.fault) {
    const ProtocolError& e = *prepared.fault;
    log_(std::string("refused a request: ") + e.what());
    return protocol::encodeErrorFrame(request.idJson, e.code(), e.what());
  }
  const std::string& id = request.idJson;
  const std::string& method = request.method;
  // Error texts and the log quote the method only as far as a method name can go.
  const std::string shownMethod = protocol::excerpt(method);
  // An empty id marks a notification: its call still runs and its failures are still logged, but
  // the frame is dropped.
  auto answer = [&](std::string frame) { return id.empty() ? std::string() : frame; };
  try {
    if (method == protocol::kAttachMethod) return answer(attach(id, request.params));
    if (!object_)
      throw ProtocolError(protocol::kNotAttached,
                          "attach to a server object (rpc.attach) before calling " + shownMethod);
    if (method.size() > kMaxMethodName)
      throw ProtocolError(protocol::kMethodNotFound,
                          objectName_ + " has no method \"" + shownMethod + "\"");
    IServerObject::Outcome outcome =
        prepared.ahead ? object_->callPrepared(method, request.params, std::move(prepared.ahead))
                       : object_->call(method, request.params);
    // A failure reported in the outcome is logged here and still answered as a result frame; only
    // exceptions become error frames.
    if (!outcome.failure.empty()) log_(outcome.failure);
    return answer(
        protocol::encodeResultFrame(id, outcome.value, outcome.byref, protocol::TextCoding::Utf8));
  } catch (const ProtocolError& e) {
    // Keeps the refusal's own code, where the handler below gives any other exception
    // kInternalError.
    log_(shownMethod + " refused: " + e.what());
    return answer(protocol::encodeErrorFrame(id, e.code(), e.what()));
  } catch (const std::exception& e) {
    std::string text = "the application server failed on " + shownMethod + ": " + e.what();
    log_(text);
    return answer(protocol::encodeErrorFrame(id, protocol::kInternalError, text));
  }
}

// Checks run from cheapest to costliest, and the token is compared before the factory is called,
// so a refused peer opens nothing. Refusals are raised as ProtocolError and framed by call.
std::string RpcSession::attach(const std::string& id, std::vector<OleVariant>& params) {
  if (params.empty() || params.size() > 2 ||
      std::any_of(params.begin(), params.end(),
                  [](const OleVariant& p) { return p.kind() != OleVariant::Kind::Text; }))
    throw ProtocolError(protocol::kInvalidParams,
                        "rpc.attach takes the server object's name and, where the server asks "
                        "for one, the access token");
  const std::string& name = params[0].toText();
  if (object_)
    throw ProtocolError(protocol::kInvalidRequest,
                        "this connection is attached to \"" + objectName_ + "\" already");
  if (!accessToken_.empty()) {
    // The log names the peer (the caller's prefix), never a token.
    if (params.size() < 2)
      throw ProtocolError(protocol::kAccessDenied,
                          "this application server requires an access token, and none was "
                          "presented");
    if (!sameToken(params[1].toText(), accessToken_))
      throw ProtocolError(protocol::kAccessDenied, "the access token presented was refused");
  }
  std::unique_ptr<IServerObject> object;
  try {
    object = factory_(name);
  } catch (const ProtocolError&) {
    // Passed on unchanged so that the factory's own code reaches the peer; the next handler would
    // replace it with kServerError.
    throw;
  } catch (const std::exception& e) {
    throw ProtocolError(protocol::kServerError, "the application server cannot open \"" +
                                                    protocol::excerpt(name) + "\": " + e.what());
  }
  if (!object)
    throw ProtocolError(
        protocol::kUnknownObject,
        "this application server offers no object named \"" + protocol::excerpt(name) + "\"");
  // Set only once every check has passed: a refused first attach leaves object_ null, which makes
  // answer end the session.
  object_ = std::move(object);
  objectName_ = name;
  return protocol::encodeResultFrame(id, object_->attachAnswer(), {}, protocol::TextCoding::Utf8);
}

}  // namespace imq::server
