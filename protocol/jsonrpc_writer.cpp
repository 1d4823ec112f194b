// Encoding of requests and responses with RapidJSON's streaming writer, straight into the
// frame's buffer behind a reserved header.

#include "protocol/jsonrpc.h"

#include <rapidjson/writer.h>
#include <simdjson.h>

#include "base/codepage.h"
#include "protocol/frame.h"

namespace imq::protocol {
namespace {

// Output stream for the RapidJSON writer that appends to a string owned elsewhere. It keeps just a
// pointer, so the string must outlive the sink and stay at its address.
struct FrameSink {
  using Ch = char;
  std::string* out;
  void Put(char c) { out->push_back(c); }
  void Flush() {}
};

}  // namespace
}  // namespace imq::protocol

namespace rapidjson {
// The writer calls this before a run of PutUnsafe() with the number of bytes it may put, so the
// run appends without reallocating.
template <>
inline void PutReserve(imq::protocol::FrameSink& sink, size_t count) {
  sink.out->reserve(sink.out->size() + count);
}
template <>
inline void PutUnsafe(imq::protocol::FrameSink& sink, char c) {
  sink.out->push_back(c);
}
}  // namespace rapidjson

namespace imq::protocol {
namespace {

using JsonWriter = rapidjson::Writer<FrameSink>;

// Builds one message in frame_ and is used up by finish(). sink_ points to frame_ and w_ to sink_,
// and members are initialised in the order of their declaration, so frame_ must stay declared
// before sink_ and sink_ before w_.
class FrameWriter {
 public:
  explicit FrameWriter(TextCoding coding, std::size_t reserve = 0)
      : coding_(coding), sink_{&frame_}, w_(sink_) {
    // The 128 bytes are room for the envelope; reserve is what the packets add to it.
    frame_.reserve(kFrameHeaderSize + 128 + reserve);
    // Zero bytes hold the header's place, so the JSON begins behind them; finish() writes the
    // length over them once it is known.
    frame_.assign(kFrameHeaderSize, '\0');
  }

  JsonWriter& json() { return w_; }

  void key(std::string_view k) { w_.Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); }

  // idJson is JSON text already: a string id comes with its quotes and is not escaped again. An
  // empty one, left by a request whose id could not be read, is sent as null.
  void rawId(std::string_view idJson) {
    if (idJson.empty()) idJson = "null";
    w_.RawValue(idJson.data(), idJson.size(), rapidjson::kNumberType);
  }

  void text(std::string_view s) {
    // ASCII bytes are the same in both codings, so such text skips the conversion and its copy.
    // Otherwise s is pointed at scratch_, which holds it until the next conversion.
    if (coding_ == TextCoding::Cp1252 && !isAscii(s)) {
      scratch_.clear();
      appendCp1252AsUtf8(scratch_, s);
      s = scratch_;
    } else if (coding_ == TextCoding::Utf8 && !simdjson::validate_utf8(s.data(), s.size())) {
      throw ProtocolError(kInternalError, "a text to be sent is not valid UTF-8");
    }
    // RapidJSON takes a 32-bit length by default, so a longer text must be refused before the cast
    // below cuts its size.
    checkFrameSize(s.size(), UINT32_MAX);
    w_.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  }

  void variant(const OleVariant& v) {
    switch (v.kind()) {
      case OleVariant::Kind::Null:
        w_.Null();
        break;
      case OleVariant::Kind::Bool:
        w_.Bool(v.toBool());
        break;
      case OleVariant::Kind::Int:
        w_.Int64(v.toInt());
        break;
      case OleVariant::Kind::Double:
        // By default Double() returns false and writes nothing for NaN and the infinities, which
        // JSON cannot express.
        if (!w_.Double(v.toDouble()))
          throw ProtocolError(kInvalidParams, "a number that is not finite cannot be sent");
        break;
      case OleVariant::Kind::Text:
        text(v.toText());
        break;
      case OleVariant::Kind::Array:
        w_.StartArray();
        for (const OleVariant& item : v.toArray()) variant(item);
        w_.EndArray();
        break;
      case OleVariant::Kind::Packet:
        packet(v.packetJson());
        break;
    }
  }

  std::string finish() {
    // False while an object or array is still open, so an unbalanced message never leaves as a
    // frame.
    if (!w_.IsComplete()) throw ProtocolError(kInternalError, "incomplete message");
    std::size_t size = frame_.size() - kFrameHeaderSize;
    checkFrameSize(size, UINT32_MAX);
    putFrameHeader(frame_.data(), static_cast<std::uint32_t>(size));
    return std::move(frame_);
  }

 private:
  void packet(const std::string& json) {
    // The packet is spliced as it is; refusing what cannot be an object keeps a broken
    // packet from breaking the frame around it.
    std::size_t first = json.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || json[first] != '{')
      throw ProtocolError(kInvalidParams, "a packet to be sent is not a JSON object");
    w_.StartObject();
    key("$packet");
    // The writer puts what goes before a value and notes that one was written; the text
    // itself goes straight into the frame, in one copy instead of a call per byte.
    w_.RawValue(json.data(), 0, rapidjson::kObjectType);
    frame_.append(json);
    w_.EndObject();
  }

  TextCoding coding_;
  std::string frame_;
  std::string scratch_;
  FrameSink sink_;
  JsonWriter w_;
};

// Sums the bytes of the packets in v, at whatever depth of arrays. Other values count as 0: an
// array of a 500-byte packet and a text gives 500.
std::size_t packetBytes(const OleVariant& v) {
  if (v.isPacket()) return v.packetJson().size();
  if (v.isArray()) {
    std::size_t n = 0;
    for (const OleVariant& item : v.toArray()) n += packetBytes(item);
    return n;
  }
  return 0;
}

}  // namespace

std::string encodeRequestFrame(std::int64_t id, std::string_view method,
                               std::span<const OleVariant* const> params, TextCoding coding) {
  std::size_t reserve = 0;
  for (const OleVariant* p : params) reserve += packetBytes(*p);
  FrameWriter f(coding, reserve);
  auto& w = f.json();
  w.StartObject();
  f.key("jsonrpc");
  w.String("2.0");
  f.key("id");
  w.Int64(id);
  f.key("method");
  f.text(method);
  f.key("params");
  w.StartArray();
  for (const OleVariant* p : params) f.variant(*p);
  w.EndArray();
  w.EndObject();
  return f.finish();
}

std::string encodeResultFrame(std::string_view idJson, const OleVariant& value,
                              std::span<const OleVariant> byref, TextCoding coding) {
  std::size_t reserve = packetBytes(value);
  for (const OleVariant& b : byref) reserve += packetBytes(b);
  FrameWriter f(coding, reserve);
  auto& w = f.json();
  w.StartObject();
  f.key("jsonrpc");
  w.String("2.0");
  f.key("id");
  f.rawId(idJson);
  f.key("result");
  w.StartObject();
  f.key("value");
  f.variant(value);
  f.key("byref");
  w.StartArray();
  for (const OleVariant& b : byref) f.variant(b);
  w.EndArray();
  w.EndObject();
  w.EndObject();
  return f.finish();
}

// message must be UTF-8 whatever coding the caller's other texts have, since text() throws on
// anything else.
std::string encodeErrorFrame(std::string_view idJson, int code, std::string_view message) {
  FrameWriter f(TextCoding::Utf8);
  auto& w = f.json();
  w.StartObject();
  f.key("jsonrpc");
  w.String("2.0");
  f.key("id");
  f.rawId(idJson);
  f.key("error");
  w.StartObject();
  f.key("code");
  w.Int(code);
  f.key("message");
  f.text(message);
  w.EndObject();
  w.EndObject();
  return f.finish();
}

}  // namespace imq::protocol
