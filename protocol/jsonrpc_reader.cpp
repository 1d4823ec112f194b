// Decoding of requests and responses with simdjson's on-demand parser. A packet variant's
// JSON is taken from the input as it stands, never rebuilt.

#include "protocol/jsonrpc.h"

#include <simdjson.h>

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/codepage.h"
#include "protocol/frame.h"

namespace imq::protocol {
namespace {

namespace sj = simdjson::ondemand;
static_assert(kFramePadding >= simdjson::SIMDJSON_PADDING);

// Messages up to this size are read by the thread's own parser, which keeps its buffers for the
// next one; a larger one by a parser of its own, freed when it is read, so that a thread does
// not hold for ever the buffers (about five and a half times the text) of the largest message
// it ever read.
constexpr std::size_t kKeptParserBytes = 1u << 20;

sj::parser& threadParser() {
  thread_local sj::parser parser;
  return parser;
}

// The parser for a message of size bytes: the thread's, or the one given for a large message.
sj::parser& parserFor(std::size_t size, std::optional<sj::parser>& own) {
  if (size <= kKeptParserBytes) return threadParser();
  return own.emplace();
}

// The input as simdjson wants it: in place when the string leaves room after its end (frames
// from FrameDecoder do), else a padded copy.
simdjson::padded_string_view paddedView(const std::string& json, simdjson::padded_string& copy) {
  if (json.capacity() >= json.size() + simdjson::SIMDJSON_PADDING)
    return simdjson::padded_string_view(json.data(), json.size(), json.capacity());
  copy = simdjson::padded_string(json);
  return copy;
}

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isJsonSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Where a packet directly in a request's params lies in the message: its index there, and its
// text's offset and length.
struct PacketSpan {
  std::size_t index, offset, length;
};

class Reader {
 public:
  Reader(sj::document& doc, TextCoding coding, int shapeError)
      : doc_(doc), coding_(coding), shapeError_(shapeError) {}

  // Packets directly in the outermost array are not copied but placed in spans (with an empty
  // packet where they stand), from the start of the message at base.
  void placePackets(const char* base, std::vector<PacketSpan>* spans) {
    base_ = base;
    spans_ = spans;
  }

  // A value and everything inside it. The depth of arrays and the count of values are held
  // to their limits, so no message drives the recursion or the memory past them.
  OleVariant variant(sj::value v) {
    if (++values_ > kMaxValues)
      fail("the message holds more than " + std::to_string(kMaxValues) + " values");
    switch (v.type()) {
      case sj::json_type::null:
        if (!v.is_null()) fail("a bad null");
        return {};
      case sj::json_type::boolean:
        return OleVariant(bool(v.get_bool()));
      case sj::json_type::number:
        return number(v);
      case sj::json_type::string:
        return OleVariant(text(v.get_string()));
      case sj::json_type::array:
        return OleVariant(array(v.get_array()));
      case sj::json_type::object:
        return packet(v.get_object());
    }
    fail("an unknown JSON value");
  }

  std::vector<OleVariant> array(sj::array a) {
    if (++depth_ > kMaxNesting)
      fail("the message nests arrays deeper than " + std::to_string(kMaxNesting) + " levels");
    std::vector<OleVariant> items;
    for (auto item : a) {
      items.push_back(variant(item.value()));
      if (placed_) {
        placed_->index = items.size() - 1;
        spans_->push_back(*placed_);
        placed_.reset();
      }
    }
    --depth_;
    return items;
  }

  std::string text(std::string_view utf8) {
    if (coding_ == TextCoding::Cp1252) return utf8ToCp1252(utf8, false);
    return std::string(utf8);
  }

  [[noreturn]] void fail(const std::string& what) { throw ProtocolError(shapeError_, what); }

 private:
  OleVariant number(sj::value v) {
    switch (v.get_number_type()) {
      case sj::number_type::signed_integer:
        return OleVariant(std::int64_t(v.get_int64()));
      case sj::number_type::floating_point_number:
        return OleVariant(double(v.get_double()));
      case sj::number_type::unsigned_integer:
        break;
    }
    fail("an integer out of the range of 64-bit integers");
  }

  // {"$packet": {...}}: the inner object's text, taken from the input.
  OleVariant packet(sj::object wrapper) {
    const char* start = nullptr;
    for (auto field : wrapper) {
      std::string_view key = field.unescaped_key();
      if (key != "$packet" || start) fail("an object in a message must be {\"$packet\": {...}}");
      sj::value inner = field.value();
      if (inner.type() != sj::json_type::object) fail("a packet must be a JSON object");
      start = inner.raw_json_token().data();
    }
    if (!start) fail("an object in a message must be {\"$packet\": {...}}");
    // The wrapper has been read to its closing brace: the parser now stands on the token
    // after it. Back over that brace to the end of the inner object.
    const char* after = doc_.current_location();
    std::string_view before(start, static_cast<std::size_t>(after - start));
    before = trimRight(before);
    if (before.empty() || before.back() != '}') fail("a malformed packet");
    before.remove_suffix(1);
    before = trimRight(before);
    if (before.size() < 2 || before.back() != '}') fail("a malformed packet");
    if (spans_ && depth_ == 1) {
      placed_ = PacketSpan{0, static_cast<std::size_t>(start - base_), before.size()};
      return OleVariant::packet({});
    }
    // Room for the parser's padding after the text: the change packet is then read in place
    // instead of being copied once more.
    std::string text;
    text.reserve(before.size() + simdjson::SIMDJSON_PADDING);
    text.assign(before);
    return OleVariant::packet(std::move(text));
  }

  sj::document& doc_;
  TextCoding coding_;
  int shapeError_;
  int depth_ = 0;           // arrays open around the value being read
  std::size_t values_ = 0;  // variants read so far
  const char* base_ = nullptr;
  std::vector<PacketSpan>* spans_ = nullptr;
  std::optional<PacketSpan> placed_;  // the packet just read, to be placed in spans_
};

std::string_view idText(sj::value v) {
  switch (v.type()) {
    case sj::json_type::number:
    case sj::json_type::string:
    case sj::json_type::null: {
      std::string_view id = trimRight(v.raw_json_token());
      if (id.size() > kMaxIdSize)
        throw ProtocolError(kInvalidRequest,
                            "the id is longer than " + std::to_string(kMaxIdSize) + " bytes");
      return id;
    }
    default:
      throw ProtocolError(kInvalidRequest, "the id must be a number, a string or null");
  }
}

void expectVersion(sj::value v) {
  if (v.type() != sj::json_type::string || std::string_view(v.get_string()) != "2.0")
    throw ProtocolError(kInvalidRequest, "the message is not JSON-RPC 2.0");
}

// After the root value has been read: nothing but whitespace may follow.
bool atEnd(sj::document& doc) {
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

[[noreturn]] void parseFailure(const simdjson::simdjson_error& e) {
  // The parser's buffers could not be allocated: the message may well be valid.
  if (e.error() == simdjson::MEMALLOC) throw std::bad_alloc();
  throw ProtocolError(kParseError, std::string("the message is not valid JSON (") + e.what() + ")");
}

}  // namespace

std::string excerpt(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = maxBytes;
  // Back over the continuation bytes of a character the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

namespace {

void readRequest(const std::string& json, TextCoding coding, Request& out,
                 std::vector<PacketSpan>* spans) {
  out = Request();
  simdjson::padded_string copy;
  std::optional<sj::parser> own;
  try {
    sj::document doc = parserFor(json.size(), own).iterate(paddedView(json, copy));
    if (doc.type() != sj::json_type::object)
      throw ProtocolError(kInvalidRequest, "a request must be a JSON object");
    Reader reader(doc, coding, kInvalidParams);
    bool version = false, method = false;
    for (auto field : doc.get_object()) {
      std::string_view key = field.unescaped_key();
      sj::value v = field.value();
      if (key == "jsonrpc") {
        expectVersion(v);
        version = true;
      } else if (key == "id") {
        out.idJson = std::string(idText(v));
      } else if (key == "method") {
        if (v.type() != sj::json_type::string)
          throw ProtocolError(kInvalidRequest, "the method must be a string");
        out.method = std::string(std::string_view(v.get_string()));
        method = true;
      } else if (key == "params") {
        if (v.type() != sj::json_type::array)
          throw ProtocolError(kInvalidParams,
                              "params must be an array (named arguments are "
                              "not supported)");
        // A second params member replaces the first, packets and all.
        if (spans) {
          spans->clear();
          reader.placePackets(copy.size() ? copy.data() : json.data(), spans);
        }
        out.params = reader.array(v.get_array());
      }
    }
    if (!atEnd(doc)) throw ProtocolError(kParseError, "text after the end of the message");
    if (!version) throw ProtocolError(kInvalidRequest, "the message is not JSON-RPC 2.0");
    if (!method) throw ProtocolError(kInvalidRequest, "the request names no method");
  } catch (const simdjson::simdjson_error& e) {
    parseFailure(e);
  }
}

}  // namespace

void parseRequest(const std::string& json, TextCoding coding, Request& out) {
  readRequest(json, coding, out, nullptr);
}

void parseRequest(std::string&& json, TextCoding coding, Request& out) {
  std::vector<PacketSpan> spans;
  readRequest(json, coding, out, &spans);
  if (spans.empty()) return;
  // The largest packet keeps the message's own buffer, its text moved to the front; the
  // others are copies. The buffer's spare room stays after the text for the packet's parser.
  std::size_t largest = 0;
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].length > spans[largest].length) largest = i;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i == largest) continue;
    std::string text;
    text.reserve(spans[i].length + simdjson::SIMDJSON_PADDING);
    text.assign(json, spans[i].offset, spans[i].length);
    out.params[spans[i].index] = OleVariant::packet(std::move(text));
  }
  const PacketSpan& kept = spans[largest];
  const bool roomy = json.capacity() >= kept.length + simdjson::SIMDJSON_PADDING;
  std::string text;
  if (roomy) {
    json.erase(0, kept.offset);
    json.resize(kept.length);
    text = std::move(json);
  } else {
    text.reserve(kept.length + simdjson::SIMDJSON_PADDING);
    text.assign(json, kept.offset, kept.length);
  }
  out.params[kept.index] = OleVariant::packet(std::move(text));
}

Response parseResponse(const std::string& json, TextCoding coding) {
  Response out;
  simdjson::padded_string copy;
  std::optional<sj::parser> own;
  try {
    sj::document doc = parserFor(json.size(), own).iterate(paddedView(json, copy));
    if (doc.type() != sj::json_type::object)
      throw ProtocolError(kInvalidRequest, "a response must be a JSON object");
    Reader reader(doc, coding, kInvalidRequest);
    bool version = false, result = false, error = false, id = false;
    for (auto field : doc.get_object()) {
      std::string_view key = field.unescaped_key();
      sj::value v = field.value();
      if (key == "jsonrpc") {
        expectVersion(v);
        version = true;
      } else if (key == "id") {
        id = true;
        if (v.type() == sj::json_type::null) continue;  // a request the server could not read
        if (v.type() != sj::json_type::number ||
            v.get_number_type() != sj::number_type::signed_integer)
          reader.fail("the response's id is not one of ours");
        out.id = v.get_int64();
      } else if (key == "result") {
        if (v.type() != sj::json_type::object) reader.fail("the result must be an object");
        bool value = false;
        for (auto part : v.get_object()) {
          std::string_view partKey = part.unescaped_key();
          if (partKey == "value") {
            out.value = reader.variant(part.value());
            value = true;
          } else if (partKey == "byref") {
            sj::value b = part.value();
            if (b.type() != sj::json_type::array) reader.fail("byref must be an array");
            out.byref = reader.array(b.get_array());
          }
        }
        if (!value) reader.fail("the result carries no value");
        result = true;
      } else if (key == "error") {
        if (v.type() != sj::json_type::object) reader.fail("the error must be an object");
        bool code = false;
        for (auto part : v.get_object()) {
          std::string_view partKey = part.unescaped_key();
          sj::value pv = part.value();
          if (partKey == "code") {
            if (pv.type() != sj::json_type::number ||
                pv.get_number_type() != sj::number_type::signed_integer)
              reader.fail("the error code must be an integer");
            out.errorCode = static_cast<int>(std::int64_t(pv.get_int64()));
            code = true;
          } else if (partKey == "message") {
            if (pv.type() != sj::json_type::string)
              reader.fail("the error message must be a string");
            out.errorMessage = reader.text(pv.get_string());
          }
        }
        if (!code) reader.fail("the error carries no code");
        out.isError = true;
        error = true;
      }
    }
    if (!atEnd(doc)) throw ProtocolError(kParseError, "text after the end of the message");
    if (!version) reader.fail("the message is not JSON-RPC 2.0");
    if (!id) reader.fail("the response carries no id");
    if (result == error) reader.fail("a response must carry either a result or an error");
  } catch (const simdjson::simdjson_error& e) {
    parseFailure(e);
  }
  return out;
}

}  // namespace imq::protocol
