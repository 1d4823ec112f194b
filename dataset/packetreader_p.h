#pragma once
// Reading packets with simdjson's On-Demand parser, validating as it goes. The rows are handed
// value by value to a sink, so a caller can build PacketRow values or write straight into its
// own storage:
//
//   struct Sink {
//     void fields(const std::vector<PacketField>&, std::vector<int>& maxBytes);  // may lower
//     void beginRow();
//     void null(size_t col);
//     void text(size_t col, std::string_view utf8, std::string_view cp1252);
//     void integer(size_t col, int32_t v);
//     void real(size_t col, double v);
//     void endRow();
//   };
//
// A text is handed out only after it converted to code page 1252 and fits its field.
//
// A packet has a fixed shape, four levels deep at most (the object, "changes", a change, its
// "new" row). Whatever is nested deeper sits where a value of another type belongs and is
// refused there; a body read after the field list is passed over by the parser without
// recursion. Input quoted in an error text is cut to its first 64 bytes.

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/packetcodec.h"
#include "dataset/smallcopy.h"
#include "base/codepage.h"
#include "base/errors.h"

namespace imq::dataset::detail {

// The JSON text with the padding that simdjson may read past its end.
class JsonInput {
 public:
  explicit JsonInput(std::string_view json);
  explicit JsonInput(const std::string& json);  // no copy when the string has the room
  simdjson::padded_string_view view() const { return view_; }

 private:
  simdjson::padded_string copy_;
  simdjson::padded_string_view view_;
};

// Where a value sits, for error texts: "row 3", "change 17", "change 17 (old)".
struct Where {
  const char* what;
  size_t number;
  bool old = false;
};

// Input quoted in an error text: its first 64 bytes (cut at a UTF-8 character boundary),
// followed by "..." when it was longer.
std::string excerpt(std::string_view text);
std::string whereText(const Where& w);
[[noreturn]] void failRow(const Where& w, const std::string& what);
[[noreturn]] void failValue(const Where& w, const PacketField& f, const std::string& what);
[[noreturn]] void failJson(const std::string& where, simdjson::error_code e);
const char* jsonTypeName(simdjson::ondemand::json_type t);
// The UTF-8 text as 1252 bytes: the text itself when it is ASCII, else converted into tmp.
std::string_view toCp1252(std::string_view utf8, std::string& tmp, const Where& w,
                          const PacketField& f);

std::vector<PacketField> readFieldList(simdjson::ondemand::value v, const char* kind);
[[noreturn]] void failTopLevel(const char* kind, const char* body);

template <class Sink>
void readValue(simdjson::ondemand::value v, const PacketField& f, int maxBytes, size_t col,
               const Where& w, Sink& sink, std::string& tmp) {
  using simdjson::ondemand::json_type;
  json_type t;
  if (auto e = v.type().get(t)) failJson(whereText(w), e);
  if (t == json_type::null) {
    sink.null(col);
    return;
  }
  switch (f.type) {
    case PacketFieldType::String: {
      if (t != json_type::string)
        failValue(w, f, std::string("expected a text, found ") + jsonTypeName(t));
      std::string_view s;
      if (auto e = v.get_string().get(s)) failJson(whereText(w), e);
      const std::string_view cp = asciiOnly(s) ? s : toCp1252(s, tmp, w, f);
      if (cp.size() > static_cast<size_t>(maxBytes))
        failValue(w, f, "text longer than " + std::to_string(maxBytes) + " bytes");
      sink.text(col, s, cp);
      return;
    }
    case PacketFieldType::Integer: {
      if (t != json_type::number)
        failValue(w, f, std::string("expected a whole number, found ") + jsonTypeName(t));
      int64_t i;
      if (v.get_int64().get(i) || i < INT32_MIN || i > INT32_MAX)
        failValue(w, f, "expected a 32-bit whole number");
      sink.integer(col, static_cast<int32_t>(i));
      return;
    }
    case PacketFieldType::Float: {
      if (t != json_type::number)
        failValue(w, f, std::string("expected a number, found ") + jsonTypeName(t));
      double d;
      if (v.get_double().get(d)) failValue(w, f, "the number is out of range");
      sink.real(col, d);
      return;
    }
  }
}

template <class Sink>
void readRow(simdjson::ondemand::value row, const std::vector<PacketField>& fields,
             const std::vector<int>& maxBytes, const Where& w, Sink& sink) {
  simdjson::ondemand::array values;
  if (auto e = row.get_array().get(values)) {
    if (e == simdjson::INCORRECT_TYPE) failRow(w, "must be an array of values");
    failJson(whereText(w), e);
  }
  sink.beginRow();
  size_t col = 0;
  std::string tmp;
  for (auto item : values) {
    simdjson::ondemand::value v;
    if (auto e = item.get(v)) failJson(whereText(w), e);
    if (col == fields.size())
      failRow(w, "holds more values than the " + std::to_string(fields.size()) + " fields");
    readValue(v, fields[col], maxBytes[col], col, w, sink, tmp);
    ++col;
  }
  if (col != fields.size())
    failRow(w, "holds " + std::to_string(col) + " values, the field list has " +
                   std::to_string(fields.size()));
  sink.endRow();
}

// Reads a packet's top level: an object of "fields" and the body member, nothing else, in
// either order (one pass when "fields" comes first, as the writers put it). onFields(fields)
// runs first, then onBody(value, fields).
// The texts handed to the sinks live in parser's buffer until its next document.
template <class OnFields, class OnBody>
void readPacket(simdjson::ondemand::parser& parser, const JsonInput& in, const char* kind,
                const char* body, OnFields&& onFields, OnBody&& onBody) {
  simdjson::ondemand::document doc;
  if (auto e = parser.iterate(in.view()).get(doc)) failJson(kind, e);
  simdjson::ondemand::object top;
  if (auto e = doc.get_object().get(top)) {
    if (e == simdjson::INCORRECT_TYPE) failTopLevel(kind, body);
    failJson(kind, e);
  }
  std::vector<PacketField> fields;
  bool haveFields = false, haveBody = false, bodyFirst = false;
  for (auto member : top) {
    simdjson::ondemand::field m;
    std::string_view key;
    if (auto e = std::move(member).get(m)) failJson(kind, e);
    if (auto e = m.unescaped_key().get(key)) failJson(kind, e);
    if (key == "fields" && !haveFields) {
      fields = readFieldList(m.value(), kind);
      haveFields = true;
      onFields(fields);
    } else if (key == body && !haveBody) {
      haveBody = true;
      if (haveFields)
        onBody(m.value(), fields);
      else
        bodyFirst = true;  // read once the field list is known
    } else {
      failTopLevel(kind, body);
    }
  }
  if (!haveFields || !haveBody) failTopLevel(kind, body);
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
    throw EDatabaseError(std::string(kind) + ": unexpected text after the packet");
  if (bodyFirst) {
    doc.rewind();
    simdjson::ondemand::object again;
    simdjson::ondemand::value v;
    if (auto e = doc.get_object().get(again)) failJson(kind, e);
    if (auto e = again.find_field_unordered(body).get(v)) failJson(kind, e);
    onBody(v, fields);
  }
}

template <class OnFields, class OnBody>
void readPacket(const JsonInput& in, const char* kind, const char* body, OnFields&& onFields,
                OnBody&& onBody) {
  simdjson::ondemand::parser parser;
  readPacket(parser, in, kind, body, onFields, onBody);
}

// The "changes" of a change packet, each checked whole: its op, and the rows its op needs and
// no other. For every change the sink gets
//   RowSink& row(bool old);   // where the old or the new values go (before the op is known:
//                             // the members may come in any order)
//   void change(PacketChange::Op op);  // once the change has passed its checks
template <class ChangeSink>
void readChangeList(simdjson::ondemand::value v, const std::vector<PacketField>& fields,
                    const std::vector<int>& maxBytes, ChangeSink& sink) {
  simdjson::ondemand::array changes;
  if (auto e = v.get_array().get(changes)) {
    if (e == simdjson::INCORRECT_TYPE)
      throw EDatabaseError("change packet: \"changes\" must be an array of changes");
    failJson("change packet", e);
  }
  size_t n = 0;
  for (auto item : changes) {
    const Where w{"change", ++n};
    simdjson::ondemand::object obj;
    if (auto e = item.get_object().get(obj)) {
      if (e == simdjson::INCORRECT_TYPE) failRow(w, "must be an object with op, old and new");
      failJson(whereText(w), e);
    }
    PacketChange::Op op = PacketChange::Op::Insert;
    bool hasOp = false, hasOld = false, hasNew = false;
    for (auto member : obj) {
      simdjson::ondemand::field m;
      std::string_view key;
      if (auto e = std::move(member).get(m)) failJson(whereText(w), e);
      if (auto e = m.unescaped_key().get(key)) failJson(whereText(w), e);
      simdjson::ondemand::value mv = m.value();
      if (key == "op") {
        std::string_view name;
        if (hasOp) failRow(w, "\"op\" is given twice");
        if (mv.get_string().get(name)) failRow(w, "\"op\" must be a text");
        if (name == "insert")
          op = PacketChange::Op::Insert;
        else if (name == "modify")
          op = PacketChange::Op::Modify;
        else if (name == "delete")
          op = PacketChange::Op::Delete;
        else
          failRow(w, "unknown op \"" + excerpt(name) + "\" (insert, modify or delete)");
        hasOp = true;
      } else if (key == "old" || key == "new") {
        const bool old = key == "old";
        bool& seen = old ? hasOld : hasNew;
        if (seen) failRow(w, "\"" + std::string(key) + "\" is given twice");
        seen = true;
        readRow(mv, fields, maxBytes, Where{"change", n, old}, sink.row(old));
      } else {
        failRow(w, "unknown member \"" + excerpt(key) + "\"");
      }
    }
    if (!hasOp) failRow(w, "\"op\" is missing");
    const bool wantOld = op != PacketChange::Op::Insert;
    const bool wantNew = op != PacketChange::Op::Delete;
    const char* opName = op == PacketChange::Op::Insert   ? "an insert"
                         : op == PacketChange::Op::Modify ? "a modify"
                                                          : "a delete";
    if (wantOld && !hasOld) failRow(w, std::string(opName) + " needs \"old\"");
    if (wantNew && !hasNew) failRow(w, std::string(opName) + " needs \"new\"");
    if (!wantOld && hasOld) failRow(w, "an insert carries no \"old\"");
    if (!wantNew && hasNew) failRow(w, "a delete carries no \"new\"");
    sink.change(op);
  }
}

ChangePacket parseChangePacket(const JsonInput& input);

template <class Sink>
void readDataPacket(const JsonInput& in, Sink& sink) {
  std::vector<int> maxBytes;
  readPacket(
      in, "data packet", "rows",
      [&](const std::vector<PacketField>& fields) {
        for (const PacketField& f : fields) maxBytes.push_back(f.size);
        sink.fields(fields, maxBytes);
      },
      [&](simdjson::ondemand::value v, const std::vector<PacketField>& fields) {
        simdjson::ondemand::array rows;
        if (auto e = v.get_array().get(rows)) {
          if (e == simdjson::INCORRECT_TYPE)
            throw EDatabaseError("data packet: \"rows\" must be an array of rows");
          failJson("data packet", e);
        }
        size_t n = 0;
        for (auto item : rows) {
          const Where w{"row", ++n};
          simdjson::ondemand::value row;
          if (auto e = item.get(row)) failJson(whereText(w), e);
          readRow(row, fields, maxBytes, w, sink);
        }
      });
}

}  // namespace imq::dataset::detail
