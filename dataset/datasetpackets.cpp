// The record set's packets: Data and Delta write straight from the row images, SetData parses
// straight into them; no PacketRow values in between.

#include <string>

#include "clientdataset.h"
#include "clientdataset_p.h"
#include "codepage.h"
#include "jsonwriter_p.h"
#include "packetreader_p.h"

namespace imq::dataset {

using detail::ChangeLog;
using detail::FieldSlot;
using detail::JsonWriter;

namespace {

PacketFieldType packetType(TFieldType t) {
  switch (t) {
    case TFieldType::ftString:
      return PacketFieldType::String;
    case TFieldType::ftInteger:
      return PacketFieldType::Integer;
    case TFieldType::ftFloat:
      return PacketFieldType::Float;
  }
  // Reached only by a value outside the enumeration, since the switch covers every named type.
  return PacketFieldType::String;
}

// Field order is kept, because a row's values are matched to this list by position alone. Names
// leave code page 1252 here, and only strings carry a size; other types get 0.
std::vector<PacketField> packetFields(const std::vector<std::unique_ptr<TField>>& fields) {
  std::vector<PacketField> out;
  for (const auto& f : fields)
    out.push_back(PacketField{cp1252ToUtf8(f->FieldName()), packetType(f->DataType()),
                              f->DataType() == TFieldType::ftString ? f->Size() : 0});
  return out;
}

// Writes one row image as the array of its values; tmp holds converted text.
void writeImage(JsonWriter& w, const detail::RowLayout& layout, const char* row, std::string& tmp) {
  w.StartArray();
  for (const FieldSlot& s : layout.slots) {
    // A null still takes its place in the array; leaving it out would shift later values onto the
    // wrong fields.
    if (detail::isNull(row, s)) {
      w.Null();
      continue;
    }
    switch (s.type) {
      case TFieldType::ftString: {
        const std::string_view t = detail::textOf(row, s);
        // ASCII bytes are the same in code page 1252 and UTF-8, so such text goes out straight
        // from the row without conversion.
        if (detail::asciiOnly(t)) {
          w.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
        } else {
          // The conversion appends, so the previous value must go first; the buffer is shared by
          // all rows to reuse its memory.
          tmp.clear();
          appendCp1252AsUtf8(tmp, t);
          w.String(tmp.data(), static_cast<rapidjson::SizeType>(tmp.size()));
        }
        break;
      }
      case TFieldType::ftInteger:
        w.Int(detail::intOf(row, s));
        break;
      case TFieldType::ftFloat:
        detail::writeReal(w, detail::floatOf(row, s));
        break;
    }
  }
  w.EndArray();
}

// Parses a data packet's rows into row images of the record set's layout.
struct ImageSink {
  const std::vector<std::unique_ptr<TField>>& declared;
  const detail::RowLayout& layout;
  detail::RowStore& rows;
  std::vector<char> image;
  // Entry c is the slot of packet column c, whose order may differ from the declared one. The
  // pointers lead into layout, which must stay in place while rows are read.
  std::vector<const FieldSlot*> slotOfColumn;

  // Matches the packet's columns to the declared fields by name without regard to case, and throws
  // on an unknown, wrongly typed or missing field before any row is stored.
  void fields(const std::vector<PacketField>& packet, std::vector<int>& maxBytes) {
    const std::string prefix = "data packet: ";
    std::vector<bool> seen(declared.size(), false);
    for (size_t c = 0; c < packet.size(); ++c) {
      const std::string name = utf8ToCp1252(packet[c].name);  // checked by the reader
      const TField* f = nullptr;
      for (const auto& d : declared)
        if (cp1252UpperCase(d->FieldName()) == cp1252UpperCase(name)) f = d.get();
      if (!f)
        throw EDatabaseError(prefix + "field " + packet[c].name +
                             " is not a field of the record set");
      if (packetType(f->DataType()) != packet[c].type)
        throw EDatabaseError(prefix + "field " + packet[c].name + " is " +
                             detail::typeName(packet[c].type) + ", the record set holds " +
                             detail::typeName(packetType(f->DataType())));
      seen[f->Index()] = true;
      slotOfColumn.push_back(&layout.slots[f->Index()]);
      // The narrower size wins: a packet column of 50 bytes for a field declared with 20 is
      // limited to 20, the room its slot has.
      if (f->DataType() == TFieldType::ftString && f->Size() < maxBytes[c]) maxBytes[c] = f->Size();
    }
    for (const auto& d : declared)
      if (!seen[d->Index()])
        throw EDatabaseError(prefix + "field " + d->FieldName() + " is missing");
    image.assign(layout.rowSize, 0);
  }
  // One image serves all rows, so without the clearing a null would show the value of the row
  // before.
  void beginRow() { std::fill(image.begin(), image.end(), 0); }
  // Nothing to store: beginRow already left the column zero, which stands for null.
  void null(size_t) {}
  void text(size_t col, std::string_view, std::string_view cp) {
    detail::setText(image.data(), *slotOfColumn[col], cp);
  }
  void integer(size_t col, int32_t v) { detail::setInt(image.data(), *slotOfColumn[col], v); }
  void real(size_t col, double v) { detail::setFloat(image.data(), *slotOfColumn[col], v); }
  void endRow() { rows.append(image.data()); }
};

}  // namespace

OleVariant TClientDataSet::Data() const {
  if (!Active()) return OleVariant();
  const Impl& d = *d_;
  std::string out;
  // A first guess of one and a half times the row images: 1000 live rows of 40 bytes reserve 60256
  // bytes. The stream grows the string if texts need more.
  out.reserve(256 + size_t(d.live) * d.layout.rowSize * 3 / 2);
  detail::StringOutput os(out);
  JsonWriter w(os);
  std::string tmp;
  w.StartObject();
  w.Key("fields");
  detail::writeFieldList(w, packetFields(fields_));
  w.Key("rows");
  w.StartArray();
  for (uint32_t r = 0; r < d.rows.size(); ++r) {
    const char* row = d.rows.at(r);
    // Deleted rows keep their place in the store, so they have to be skipped here.
    if (!detail::isDeleted(row)) writeImage(w, d.layout, row, tmp);
  }
  w.EndArray();
  w.EndObject();
  // Cuts off the room the stream grew ahead; it must run before the string is moved out.
  os.finish();
  return OleVariant::packet(std::move(out));
}

OleVariant TClientDataSet::Delta() const {
  if (!Active()) return OleVariant();
  const Impl& d = *d_;
  std::string out;
  // Twice the factor used in Data, as a change may carry both an old and a new image.
  out.reserve(256 + size_t(d.log.count()) * d.layout.rowSize * 3);
  detail::StringOutput os(out);
  JsonWriter w(os);
  std::string tmp;
  // A null image pointer leaves its key out, so an insert has no "old" and a delete no "new".
  auto change = [&](const char* op, const char* oldRow, const char* newRow) {
    w.StartObject();
    w.Key("op");
    w.String(op);
    if (oldRow) {
      w.Key("old");
      writeImage(w, d.layout, oldRow, tmp);
    }
    if (newRow) {
      w.Key("new");
      writeImage(w, d.layout, newRow, tmp);
    }
    w.EndObject();
  };
  w.StartObject();
  w.Key("fields");
  detail::writeFieldList(w, packetFields(fields_));
  w.Key("changes");
  w.StartArray();
  for (const ChangeLog::Entry& e : d.log.entries()) {
    switch (e.kind) {
      case ChangeLog::Kind::InsertRun:
        // A run covers aux rows from row on: row 5 with aux 3 means rows 5, 6 and 7. If row 6 is
        // no longer marked as inserted, only 5 and 7 are written.
        for (uint32_t r = e.row; r < e.row + e.aux; ++r) {
          const char* row = d.rows.at(r);
          if (detail::logState(row) == detail::kLogInserted) change("insert", nullptr, row);
        }
        break;
      case ChangeLog::Kind::Modify: {
        const char* row = d.rows.at(e.row);
        // A row modified and then deleted goes out as one delete with the image saved in the log,
        // not the modified values.
        if (detail::logState(row) == detail::kLogDeleted)
          change("delete", d.log.oldImage(e.aux), nullptr);
        else
          change("modify", d.log.oldImage(e.aux), row);
        break;
      }
      case ChangeLog::Kind::Delete:
        // The deleted row's image is still in the store and serves as the old values.
        change("delete", d.rows.at(e.row), nullptr);
        break;
    }
  }
  w.EndArray();
  w.EndObject();
  os.finish();
  return OleVariant::packet(std::move(out));
}

void TClientDataSet::SetData(const OleVariant& dataPacket) {
  const std::string prefix = name_.empty() ? std::string() : name_ + ": ";
  if (!dataPacket.isPacket())
    throw EDatabaseError(prefix + "Data takes a data packet, not " + dataPacket.describe());
  if (fields_.empty()) throw EDatabaseError(prefix + "no fields are declared");
  // Layout and rows are built as locals, so a packet that fails halfway leaves the open record set
  // as it was.
  detail::RowLayout layout = detail::RowLayout::make(fields_);
  detail::RowStore rows(layout.rowSize);
  ImageSink sink{fields_, layout, rows, {}, {}};
  try {
    detail::readDataPacket(detail::JsonInput(dataPacket.packetJson()), sink);
  } catch (const EDatabaseError& e) {
    // Without a name the original exception passes on unchanged; otherwise a new one puts the name
    // in front of its message.
    if (prefix.empty()) throw;
    throw EDatabaseError(prefix + e.what());
  }
  // Everything checked: the packet replaces whatever the record set held.
  Close();
  // The layout may be moved only now that the sink, which refers to it, has finished.
  d_->reset(std::move(layout));
  d_->rows = std::move(rows);
  d_->live = d_->rows.size();
  placeFields();
  state_ = TDataSetState::dsBrowse;
  // Starts on the first live row; a packet without rows gives kNoRow, so eof is set at once.
  d_->cursor = d_->nextLive(0);
  d_->eof = d_->cursor == Impl::kNoRow;
}

}  // namespace imq::dataset
