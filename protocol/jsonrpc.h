#pragma once
// JSON-RPC 2.0 requests and responses carrying variants (docs/protocol.md).
//
// Text variants are code page 1252 bytes inside the module and UTF-8 inside the application
// server; TextCoding says which side is encoding or decoding. A packet variant's JSON is UTF-8
// already: it is spliced into the message as it is and read back as the same text.
//
// The encoders return whole frames (header and JSON), ready to write.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/olevariant.h"
#include "protocol/protocolerror.h"

namespace imq::protocol {

enum class TextCoding {
  Cp1252,  // text variants hold 1252 bytes: converted to UTF-8 and back (the module's side)
  Utf8,    // text variants hold UTF-8 as it is (the server's side)
};

inline constexpr const char* kAttachMethod = "rpc.attach";

// What a reader takes from a message, far beyond what any call needs: arrays nested at most
// kMaxNesting deep inside a parameter or a result, at most kMaxValues variants in one message,
// an id of at most kMaxIdSize bytes of JSON. A message over a limit is refused as any other
// malformed message, before it is read any further.
inline constexpr int kMaxNesting = 64;
inline constexpr std::size_t kMaxValues = 1u << 20;
inline constexpr std::size_t kMaxIdSize = 64;

// Input quoted in an error text: at most maxBytes of it (cut at a UTF-8 character boundary),
// followed by "..." when it was longer.
std::string excerpt(std::string_view text, std::size_t maxBytes = 64);

// method and every text are in the coding given; params are written in order.
std::string encodeRequestFrame(std::int64_t id, std::string_view method,
                               std::span<const OleVariant* const> params, TextCoding coding);
// idJson is the request's id as JSON text ("2", "\"a\"", "null"), echoed as it came.
std::string encodeResultFrame(std::string_view idJson, const OleVariant& value,
                              std::span<const OleVariant> byref, TextCoding coding);
// message is UTF-8.
std::string encodeErrorFrame(std::string_view idJson, int code, std::string_view message);

struct Request {
  std::string idJson;  // the id as JSON text; empty for a notification (no id member)
  std::string method;  // UTF-8
  std::vector<OleVariant> params;
};

// Reads a request. Throws ProtocolError: kParseError for text that is not JSON,
// kInvalidRequest for JSON that is no request, kInvalidParams for params that are not an
// array of variants (or nest or hold more than the limits above). out.idJson is filled as soon
// as the id is read, so that an error response can still name the request (an id over its
// limit is refused and not kept).
void parseRequest(const std::string& json, TextCoding coding, Request& out);
// The same, for a message the caller gives up: the largest packet directly in params takes the
// message's own buffer instead of a copy (json is left empty or as it was), so that reading a
// request of one large packet costs little beside the packet. Messages over 1 MiB are read by a
// parser of their own, whose buffers go when the message is read. Raises std::bad_alloc when
// the parser's buffers cannot be allocated.
void parseRequest(std::string&& json, TextCoding coding, Request& out);

struct Response {
  std::int64_t id = 0;
  bool isError = false;
  int errorCode = 0;
  std::string errorMessage;  // in the coding given
  OleVariant value;
  std::vector<OleVariant> byref;
};

// Reads a response to one of our requests (integer ids). Throws ProtocolError when the text
// is not such a response.
Response parseResponse(const std::string& json, TextCoding coding);

}  // namespace imq::protocol
