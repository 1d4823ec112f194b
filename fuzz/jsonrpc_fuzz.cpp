// Requests and responses from any bytes, in both text codings, read in place and from a copy.
// What reads must be refused with a ProtocolError or read back the same once written again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzcheck.h"
#include "protocol/frame.h"
#include "protocol/jsonrpc.h"

using namespace imq;
using namespace imq::protocol;

namespace {

std::vector<const OleVariant*> pointers(const std::vector<OleVariant>& values) {
  std::vector<const OleVariant*> out;
  for (const OleVariant& v : values) out.push_back(&v);
  return out;
}

std::string payloadOf(const std::string& frame) {
  return std::string(framePayload(frame));
}

void request(const std::string& json, TextCoding coding) {
  Request r;
  try {
    parseRequest(json, coding, r);
  } catch (const ProtocolError&) {
    return;
  }
  FUZZ_CHECK(r.idJson.size() <= kMaxIdSize);
  // The method's name is UTF-8 whatever the coding; only the server's side writes it back.
  const std::string method = coding == TextCoding::Utf8 ? r.method : "m";
  Request again;
  parseRequest(payloadOf(encodeRequestFrame(1, method, pointers(r.params), coding)), coding, again);
  FUZZ_CHECK(again.method == method);
  FUZZ_CHECK(again.params == r.params);
}

void response(const std::string& json, TextCoding coding) {
  Response r;
  try {
    r = parseResponse(json, coding);
  } catch (const ProtocolError&) {
    return;
  }
  const std::string id = std::to_string(r.id);
  if (r.isError) {
    if (coding != TextCoding::Utf8) return;  // error texts are written as UTF-8 only
    Response again =
        parseResponse(payloadOf(encodeErrorFrame(id, r.errorCode, r.errorMessage)), coding);
    FUZZ_CHECK(again.isError && again.id == r.id && again.errorCode == r.errorCode);
    FUZZ_CHECK(again.errorMessage == r.errorMessage);
    return;
  }
  Response again =
      parseResponse(payloadOf(encodeResultFrame(id, r.value, r.byref, coding)), coding);
  FUZZ_CHECK(!again.isError && again.id == r.id);
  FUZZ_CHECK(again.value == r.value);
  FUZZ_CHECK(again.byref == r.byref);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  // Without room after its end (read from a padded copy) and with it (read in place).
  const std::string tight(text, size);
  std::string roomy;
  roomy.reserve(size + kFramePadding);
  roomy.assign(text, size);
  for (const std::string* json : {&tight, static_cast<const std::string*>(&roomy)}) {
    for (TextCoding coding : {TextCoding::Utf8, TextCoding::Cp1252}) {
      request(*json, coding);
      response(*json, coding);
    }
  }
  return 0;
}
