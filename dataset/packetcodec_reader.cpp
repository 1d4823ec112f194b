// parseDataPacket and parseChangePacket, and the checks shared with the record set's reader.

#include "dataset/packetcodec.h"

#include <string>

#include "dataset/packetreader_p.h"

namespace imq::dataset {

namespace detail {

// A string_view tells nothing about the memory after its end, which simdjson reads past the text,
// so the text is copied into a padded buffer and view_ refers to that.
JsonInput::JsonInput(std::string_view json) : copy_(json.data(), json.size()), view_(copy_) {}

JsonInput::JsonInput(const std::string& json) {
  // With enough spare capacity the parser reads the caller's string itself. That string must then
  // outlive this object and stay unchanged while it is in use.
  if (json.capacity() - json.size() >= simdjson::SIMDJSON_PADDING) {
    view_ = simdjson::padded_string_view(json.data(), json.size(), json.capacity());
  } else {
    copy_ = simdjson::padded_string(json.data(), json.size());
    view_ = simdjson::padded_string_view(copy_);
  }
}

// Shortens text from the input for error messages to at most 64 bytes plus the dots.
std::string excerpt(std::string_view text) {
  constexpr std::size_t kMax = 64;
  if (text.size() <= kMax) return std::string(text);
  std::size_t cut = kMax;
  // Back over the continuation bytes of a character the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

// Names the place of an error, such as "change 2 (old)" for what "change", number 2 and old set.
std::string whereText(const Where& w) {
  std::string s = std::string(w.what) + " " + std::to_string(w.number);
  if (w.old) s += " (old)";
  return s;
}

void failRow(const Where& w, const std::string& what) {
  throw EDatabaseError(whereText(w) + ": " + what);
}

void failValue(const Where& w, const PacketField& f, const std::string& what) {
  throw EDatabaseError(whereText(w) + ": field " + excerpt(f.name) + ": " + what);
}

void failJson(const std::string& where, simdjson::error_code e) {
  if (e == simdjson::UTF8_ERROR) throw EDatabaseError(where + ": the text is not valid UTF-8");
  throw EDatabaseError(where + ": not valid JSON (" + simdjson::error_message(e) + ")");
}

const char* jsonTypeName(simdjson::ondemand::json_type t) {
  using simdjson::ondemand::json_type;
  switch (t) {
    case json_type::array:
      return "an array";
    case json_type::object:
      return "an object";
    case json_type::number:
      return "a number";
    case json_type::string:
      return "a text";
    case json_type::boolean:
      return "true or false";
    case json_type::null:
      return "null";
  }
  return "a value";
}

namespace {

// Text of ASCII and the letters and signs from U+00A0 to U+00FF (which code page 1252 holds at
// the same numbers, as two-byte sequences C2 A0..C3 BF): converted into out without a call per
// byte. False, with out unspecified, for anything else.
bool latin1ToCp1252(std::string_view utf8, std::string& out) {
  // Two input bytes become one and ASCII stays as it is, so the result is never longer than the
  // input. The string is sized once here and cut to the real length at the end.
  out.resize(utf8.size());
  char* to = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p != end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      *to++ = static_cast<char>(c);
      ++p;
      continue;
    }
    // A lead byte with nothing after it; without this test p[1] would lie past the end.
    if (end - p < 2) return false;
    const unsigned char next = p[1];
    // After C2 the second byte is already the 1252 code. After C3 it is 0x40 too low: é is C3 A9,
    // and A9 + 40 gives E9. C2 80 to C2 9F are refused, because 1252 has other characters at those
    // codes.
    if (c == 0xC2 && next >= 0xA0 && next <= 0xBF)
      *to++ = static_cast<char>(next);
    else if (c == 0xC3 && next >= 0x80 && next <= 0xBF)
      *to++ = static_cast<char>(next + 0x40);
    else
      return false;
    p += 2;
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return true;
}

}  // namespace

// Converts a text value by the cheapest way that fits. The result is a view of either utf8 or tmp,
// so it holds only while both live and tmp is not used for the next value.
std::string_view toCp1252(std::string_view utf8, std::string& tmp, const Where& w,
                          const PacketField& f) {
  if (isAscii(utf8)) return utf8;
  if (latin1ToCp1252(utf8, tmp)) return tmp;  // the period labels' degree sign, accents
  try {
    // Reached by characters outside the fast range, such as the euro sign, and by text that cannot
    // be converted, which is reported with its row and field.
    tmp = utf8ToCp1252(utf8, true);
  } catch (const EDatabaseError& e) {
    failValue(w, f, e.what());
  }
  return tmp;
}

void failTopLevel(const char* kind, const char* body) {
  throw EDatabaseError(std::string(kind) + ": must be a JSON object holding \"fields\" and \"" +
                       body + "\" and nothing else");
}

// Reads and checks the field list in one forward pass, as simdjson's on-demand values are consumed
// while they are read. The first fault throws, so a caller gets a complete list or none.
std::vector<PacketField> readFieldList(simdjson::ondemand::value v, const char* kind) {
  simdjson::ondemand::array list;
  if (v.get_array().get(list))
    throw EDatabaseError(std::string(kind) + ": \"fields\" must be an array of fields");
  std::vector<PacketField> fields;
  std::vector<std::string> upperNames;
  size_t n = 0;
  for (auto item : list) {
    // Tested before the entry is read: 1024 entries pass and the next one is refused, which also
    // bounds the pairwise name comparison below.
    if (n == kMaxPacketFields)
      throw EDatabaseError(std::string(kind) + ": the field list has more than " +
                           std::to_string(kMaxPacketFields) + " fields");
    const std::string where = std::string(kind) + ": field list entry " + std::to_string(++n);
    auto fail = [&](const std::string& what) { throw EDatabaseError(where + ": " + what); };
    simdjson::ondemand::object obj;
    // A well-formed entry of the wrong kind gets a message about its shape; other errors are
    // reported as broken JSON.
    if (auto e = item.get_object().get(obj)) {
      if (e == simdjson::INCORRECT_TYPE) fail("must be an object with name, type and size");
      failJson(where, e);
    }
    PacketField f;
    bool hasName = false, hasType = false, hasSize = false;
    for (auto member : obj) {
      simdjson::ondemand::field m;
      std::string_view key;
      if (auto e = std::move(member).get(m)) failJson(where, e);
      if (auto e = m.unescaped_key().get(key)) failJson(where, e);
      simdjson::ondemand::value mv = m.value();
      if (key == "name") {
        std::string_view s;
        if (hasName) fail("\"name\" is given twice");
        if (mv.get_string().get(s) || s.empty()) fail("\"name\" must be a text that is not empty");
        // Copied, because the view points into memory of the parser.
        f.name = std::string(s);
        hasName = true;
      } else if (key == "type") {
        std::string_view s;
        if (hasType) fail("\"type\" is given twice");
        if (mv.get_string().get(s)) fail("\"type\" must be a text");
        if (s == "string")
          f.type = PacketFieldType::String;
        else if (s == "integer")
          f.type = PacketFieldType::Integer;
        else if (s == "float")
          f.type = PacketFieldType::Float;
        else
          fail("unknown type \"" + excerpt(s) + "\" (string, integer or float)");
        hasType = true;
      } else if (key == "size") {
        int64_t size;
        if (hasSize) fail("\"size\" is given twice");
        // Read as 64 bits and checked for range before it is narrowed to int, so a huge number
        // cannot wrap into the allowed range.
        if (mv.get_int64().get(size) || size < 1 || size > 255)
          fail("\"size\" must be a whole number from 1 to 255");
        f.size = static_cast<int>(size);
        hasSize = true;
      } else {
        fail("unknown member \"" + excerpt(key) + "\"");
      }
    }
    // Members may come in any order, so what is missing, and whether a size suits the type, can be
    // judged only after the last one.
    if (!hasName) fail("\"name\" is missing");
    const std::string shownName = excerpt(f.name);
    if (!hasType) fail("field " + shownName + ": \"type\" is missing");
    if (f.type == PacketFieldType::String && !hasSize)
      fail("field " + shownName + ": a string field needs a \"size\"");
    if (f.type != PacketFieldType::String && hasSize)
      fail("field " + shownName + ": only a string field has a \"size\"");
    std::string upper;
    try {
      // Names are compared in upper-case 1252 form, so "Name" and "NAME" count as the same field.
      // The conversion also refuses a name that 1252 cannot hold.
      upper = cp1252UpperCase(utf8ToCp1252(f.name, true));
    } catch (const EDatabaseError& e) {
      fail("field name " + shownName + ": " + e.what());
    }
    for (const std::string& other : upperNames)
      if (other == upper) fail("field " + shownName + " is listed twice");
    upperNames.push_back(std::move(upper));
    fields.push_back(std::move(f));
  }
  if (fields.empty()) throw EDatabaseError(std::string(kind) + ": the field list is empty");
  return fields;
}

// Collects one row as PacketRow values (UTF-8 text).
struct PacketRowSink {
  // Must point at the row to fill before beginRow is called; the sink does not own it.
  PacketRow* row = nullptr;
  void fields(const std::vector<PacketField>&, std::vector<int>&) {}
  void beginRow() { row->clear(); }
  // A default PacketValue holds its first alternative, monostate, which stands for null.
  void null(size_t) { row->emplace_back(); }
  void text(size_t, std::string_view utf8, std::string_view) {
    row->emplace_back(std::in_place_type<std::string>, utf8);
  }
  void integer(size_t, int32_t v) { row->emplace_back(v); }
  void real(size_t, double v) { row->emplace_back(v); }
  void endRow() {}
};

// Collects the rows of a data packet.
struct DataPacketSink : PacketRowSink {
  DataPacket* packet;
  explicit DataPacketSink(DataPacket* p) : packet(p) {}
  // The fields must arrive before the first row, since beginRow reserves by their number.
  void fields(const std::vector<PacketField>& f, std::vector<int>&) { packet->fields = f; }
  void beginRow() {
    packet->rows.emplace_back();
    // Taken anew for each row, because growing the vector may move the earlier rows.
    row = &packet->rows.back();
    row->reserve(packet->fields.size());
  }
};

}  // namespace detail

DataPacket parseDataPacket(std::string_view json) {
  DataPacket packet;
  detail::DataPacketSink sink(&packet);
  detail::readDataPacket(detail::JsonInput(json), sink);
  return packet;
}

ChangePacket parseChangePacket(std::string_view json) {
  return detail::parseChangePacket(detail::JsonInput(json));
}

ChangePacket parseChangePacket(const std::string& json) {
  return detail::parseChangePacket(detail::JsonInput(json));
}

namespace detail {

ChangePacket parseChangePacket(const JsonInput& input) {
  ChangePacket packet;
  // The declared sizes by field position, filled by onFields for readChangeList to use; number
  // fields leave 0 here.
  std::vector<int> maxBytes;
  // Each change's rows go straight into the change; the change joins the packet once checked.
  struct Sink {
    ChangePacket& packet;
    PacketChange current;
    PacketRowSink rowSink;
    // Aims the one shared row sink at the old or new values of the current change. A second call
    // redirects the sink returned by the first, so one row must be finished before the next is
    // asked for.
    PacketRowSink& row(bool old) {
      rowSink.row = old ? &current.oldValues : &current.newValues;
      rowSink.row->reserve(packet.fields.size());
      return rowSink;
    }
    void change(PacketChange::Op op) {
      current.op = op;
      packet.changes.push_back(std::move(current));
      // Starts the next change with empty rows, so that an insert after a modify carries no old
      // values over.
      current = PacketChange();
    }
  } sink{packet, {}, {}};
  auto onFields = [&](const std::vector<PacketField>& fields) {
    packet.fields = fields;
    for (const PacketField& f : fields) maxBytes.push_back(f.size);
  };
  auto onChanges = [&](simdjson::ondemand::value v, const std::vector<PacketField>& fields) {
    readChangeList(v, fields, maxBytes, sink);
  };
  readPacket(input, "change packet", "changes", onFields, onChanges);
  return packet;
}

}  // namespace detail

}  // namespace imq::dataset
