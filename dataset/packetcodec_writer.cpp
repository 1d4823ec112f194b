// DataPacketWriter and writeChangePacket: the packets from PacketRow values (UTF-8 text).
// Values are checked against the field list before anything of a row is written, so a writer
// never hands out a packet that parseDataPacket or parseChangePacket would refuse.

#include "dataset/packetcodec.h"

#include <string>

#include "base/codepage.h"
#include "dataset/jsonwriter_p.h"

namespace imq::dataset {

using detail::JsonWriter;

namespace {

[[noreturn]] void fail(const std::string& where, const PacketField& f, const std::string& what) {
  throw EDatabaseError(where + ": field " + f.name + ": " + what);
}

// Applies the rules the reader has for names and text sizes: no empty list or name, no name twice
// without regard to case, sizes from 1 to 255.
void checkFields(const std::vector<PacketField>& fields, const char* kind) {
  if (fields.empty()) throw EDatabaseError(std::string(kind) + ": the field list is empty");
  std::vector<std::string> seen;
  for (const PacketField& f : fields) {
    if (f.name.empty()) throw EDatabaseError(std::string(kind) + ": a field has no name");
    std::string upper;
    try {
      // Done for the comparison only; the packet carries the name as it was given.
      upper = cp1252UpperCase(utf8ToCp1252(f.name, true));
    } catch (const EDatabaseError& e) {
      throw EDatabaseError(std::string(kind) + ": field name " + f.name + ": " + e.what());
    }
    for (const std::string& other : seen)
      if (other == upper)
        throw EDatabaseError(std::string(kind) + ": field " + f.name + " is listed twice");
    seen.push_back(std::move(upper));
    if (f.type == PacketFieldType::String && (f.size < 1 || f.size > 255))
      throw EDatabaseError(std::string(kind) + ": field " + f.name +
                           ": a text field's size must be 1 to 255 bytes");
  }
}

// Checks a row against the field list by position and throws at the first fault. It writes
// nothing, so callers run it before any output for that row.
void checkRow(const PacketRow& row, const std::vector<PacketField>& fields,
              const std::string& where) {
  if (row.size() != fields.size())
    throw EDatabaseError(where + ": holds " + std::to_string(row.size()) +
                         " values, the field list has " + std::to_string(fields.size()));
  for (size_t c = 0; c < row.size(); ++c) {
    const PacketField& f = fields[c];
    const PacketValue& v = row[c];
    // Null is accepted for a field of any type.
    if (std::holds_alternative<std::monostate>(v)) continue;
    switch (f.type) {
      case PacketFieldType::String: {
        const auto* s = std::get_if<std::string>(&v);
        if (!s) fail(where, f, "expected a text");
        // The size limit counts 1252 bytes. ASCII has the same length in both encodings; other
        // text is converted just to be measured: "é" is two bytes in UTF-8 but one in 1252, so it
        // fits a field of size 1.
        size_t bytes = s->size();
        if (!isAscii(*s)) {
          try {
            bytes = utf8ToCp1252(*s, true).size();
          } catch (const EDatabaseError& e) {
            fail(where, f, e.what());
          }
        }
        if (bytes > static_cast<size_t>(f.size))
          fail(where, f, "text longer than " + std::to_string(f.size) + " bytes");
        break;
      }
      case PacketFieldType::Integer:
        if (!std::holds_alternative<int32_t>(v)) fail(where, f, "expected a whole number");
        break;
      case PacketFieldType::Float:
        // A float field also takes an int32_t. Infinity and NaN are refused because JSON has no
        // form for them.
        if (const auto* d = std::get_if<double>(&v)) {
          if (!std::isfinite(*d)) fail(where, f, "a number must be finite");
        } else if (!std::holds_alternative<int32_t>(v)) {
          fail(where, f, "expected a number");
        }
        break;
    }
  }
}

// Goes by what each value holds, not by the field's type, so it relies on checkRow having passed
// the row. A whole number in a float field is written as an integer.
void writeRow(JsonWriter& w, const PacketRow& row) {
  w.StartArray();
  for (const PacketValue& v : row) {
    if (const auto* s = std::get_if<std::string>(&v))
      w.String(s->data(), static_cast<rapidjson::SizeType>(s->size()));
    else if (const auto* i = std::get_if<int32_t>(&v))
      w.Int(*i);
    else if (const auto* d = std::get_if<double>(&v))
      detail::writeReal(w, *d);
    else
      w.Null();
  }
  w.EndArray();
}

}  // namespace

// The order of the members matters: os is built on out and w on os, and members are initialized in
// the order they are declared.
struct DataPacketWriter::Impl {
  std::string out;
  detail::StringOutput os{out};
  JsonWriter w{os};
  std::vector<PacketField> fields;
  size_t rows = 0;
  bool finished = false;
};

DataPacketWriter::DataPacketWriter(const std::vector<PacketField>& fields)
    : d_(std::make_unique<Impl>()) {
  // Comes first, so a bad field list throws before any output. The constructor leaves the object
  // and the "rows" array open for addRow; finish closes them.
  checkFields(fields, "data packet");
  d_->fields = fields;
  d_->w.StartObject();
  d_->w.Key("fields");
  detail::writeFieldList(d_->w, fields);
  d_->w.Key("rows");
  d_->w.StartArray();
}

DataPacketWriter::~DataPacketWriter() = default;

void DataPacketWriter::addRow(const PacketRow& row) {
  if (d_->finished) throw EDatabaseError("data packet: rows added after the packet was finished");
  // Rows are numbered from 1 in messages. The check comes before the count and the output, so
  // after a refused row the writer is as it was and can go on.
  checkRow(row, d_->fields, "row " + std::to_string(d_->rows + 1));
  ++d_->rows;
  writeRow(d_->w, row);
}

std::string DataPacketWriter::finish() {
  if (d_->finished) throw EDatabaseError("data packet: the packet was already finished");
  // From here on both addRow and a second finish throw, as out is about to be moved away.
  d_->finished = true;
  d_->w.EndArray();
  d_->w.EndObject();
  // os works on out, so it is finished before out is handed over.
  d_->os.finish();
  return std::move(d_->out);
}

std::string writeChangePacket(const ChangePacket& packet) {
  checkFields(packet.fields, "change packet");
  std::string out;
  detail::StringOutput os(out);
  JsonWriter w(os);
  w.StartObject();
  w.Key("fields");
  detail::writeFieldList(w, packet.fields);
  w.Key("changes");
  w.StartArray();
  size_t n = 0;
  for (const PacketChange& c : packet.changes) {
    const std::string where = "change " + std::to_string(++n);
    // An insert has only new values, a delete only old ones, a modify both.
    const bool wantOld = c.op != PacketChange::Op::Insert;
    const bool wantNew = c.op != PacketChange::Op::Delete;
    // All checks of a change come before its first output. A throw here also drops the text built
    // so far, so the caller gets a whole packet or none.
    if (wantOld) checkRow(c.oldValues, packet.fields, where + " (old)");
    if (wantNew) checkRow(c.newValues, packet.fields, where);
    // Values that do not belong to the op are refused rather than silently left out of the packet.
    if (!wantOld && !c.oldValues.empty())
      throw EDatabaseError(where + ": an insert carries no old values");
    if (!wantNew && !c.newValues.empty())
      throw EDatabaseError(where + ": a delete carries no new values");
    w.StartObject();
    w.Key("op");
    w.String(c.op == PacketChange::Op::Insert   ? "insert"
             : c.op == PacketChange::Op::Modify ? "modify"
                                                : "delete");
    if (wantOld) {
      w.Key("old");
      writeRow(w, c.oldValues);
    }
    if (wantNew) {
      w.Key("new");
      writeRow(w, c.newValues);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  os.finish();
  return out;
}

}  // namespace imq::dataset
