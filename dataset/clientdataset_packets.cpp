// The record set's packets: Data and Delta write straight from the row images, SetData parses
// straight into them; no PacketRow values in between.

#include "dataset/clientdataset.h"

#include <algorithm>
#include <string>

#include "base/codepage.h"
#include "dataset/clientdataset_p.h"
#include "dataset/jsonwriter_p.h"
#include "dataset/packetreader_p.h"

namespace imq::dataset {

using detail::ChangeLog;
using detail::FieldSlot;
using detail::JsonWriter;

namespace {

// The list keeps the order of the declared fields, and ImageWriter writes values in slot order;
// the two must agree, since a row in the packet is a plain array matched to the list by position.
// Numbers carry size 0.
std::vector<PacketField> packetFields(const std::vector<std::unique_ptr<TField>>& fields) {
  std::vector<PacketField> out;
  for (const auto& f : fields)
    out.push_back(PacketField{cp1252ToUtf8(f->FieldName()), packetFieldType(f->DataType()),
                              f->DataType() == TFieldType::ftString ? f->Size() : 0});
  return out;
}

// Writes row images as arrays of their values. Text of the upper half is converted to UTF-8;
// the last conversion of each field is kept, since a field often holds the same text row
// after row (the period labels).
class ImageWriter {
 public:
  // Keeps references to the writer and the layout, so both must outlive it; each slot gets its own
  // remembered conversion.
  ImageWriter(JsonWriter& w, const detail::RowLayout& layout)
      : w_(w), layout_(layout), last_(layout.slots.size()) {}

  // A null value is written as a JSON null rather than skipped, so that later values keep their
  // position in the array.
  void write(const char* row) {
    w_.StartArray();
    for (size_t i = 0; i < layout_.slots.size(); ++i) {
      const FieldSlot& s = layout_.slots[i];
      if (detail::isNull(row, s)) {
        w_.Null();
        continue;
      }
      switch (s.type) {
        case TFieldType::ftString: {
          const std::string_view t = detail::textOf(row, s);
          // ASCII bytes are the same in both encodings and go out unconverted. Others may grow:
          // the euro sign, byte 0x80, becomes the three bytes E2 82 AC.
          const std::string_view out = detail::asciiOnly(t) ? t : utf8(i, t);
          w_.String(out.data(), static_cast<rapidjson::SizeType>(out.size()));
          break;
        }
        case TFieldType::ftInteger:
          w_.Int(detail::intOf(row, s));
          break;
        case TFieldType::ftFloat:
          detail::writeReal(w_, detail::floatOf(row, s));
          break;
      }
    }
    w_.EndArray();
  }

 private:
  struct Converted {
    std::string text;  // code page 1252
    std::string utf8;
  };
  // The view returned points into the remembered entry and holds only until the same field
  // converts a different text, so it must be written out at once. A new entry pairs an empty text
  // with an empty conversion, which already match.
  std::string_view utf8(size_t field, std::string_view t) {
    Converted& c = last_[field];
    if (c.text != t) {
      c.text.assign(t);
      c.utf8.clear();
      appendCp1252AsUtf8(c.utf8, t);
    }
    return c.utf8;
  }

  JsonWriter& w_;
  const detail::RowLayout& layout_;
  std::vector<Converted> last_;
};

// Parses a data packet's rows into row images of the record set's layout.
struct ImageSink {
  const std::vector<std::unique_ptr<TField>>& declared;
  const detail::RowLayout& layout;
  detail::RowStore& rows;
  std::vector<char> image;
  // Maps a packet column to its slot, since the packet may list fields in another order: with A, B
  // declared and B, A in the packet, column 0 leads to the slot of B. The pointers go into
  // layout.slots, so the layout must stay put until parsing ends.
  std::vector<const FieldSlot*> slotOfColumn;

  // Must run before any row, as it fills slotOfColumn and sizes the image. Names match without
  // regard to case.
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
      if (packetFieldType(f->DataType()) != packet[c].type)
        throw EDatabaseError(prefix + "field " + packet[c].name + " is " +
                             detail::typeName(packet[c].type) + ", the record set holds " +
                             detail::typeName(packetFieldType(f->DataType())));
      seen[f->Index()] = true;
      slotOfColumn.push_back(&layout.slots[f->Index()]);
      // Lowers the column's byte limit to the declared Size: a limit of 40 becomes 20 for a field
      // of Size 20, while a limit of 10 stays.
      if (f->DataType() == TFieldType::ftString && f->Size() < maxBytes[c]) maxBytes[c] = f->Size();
    }
    for (const auto& d : declared)
      if (!seen[d->Index()])
        throw EDatabaseError(prefix + "field " + d->FieldName() + " is missing");
    image.assign(layout.rowSize, 0);
  }
  // One image serves all rows, so it is zeroed each time; otherwise a null would keep the value of
  // the row before. That is also why null has nothing to write.
  void beginRow() { std::fill(image.begin(), image.end(), 0); }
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
  // An estimate of one and a half times the image bytes: 1000 live rows of 40 bytes reserve 60256.
  out.reserve(256 + size_t(d.live) * d.layout.rowSize * 3 / 2);
  detail::StringOutput os(out);
  JsonWriter w(os);
  ImageWriter images(w, d.layout);
  w.StartObject();
  w.Key("fields");
  detail::writeFieldList(w, packetFields(fields_));
  w.Key("rows");
  w.StartArray();
  for (uint32_t r = 0; r < d.rows.size(); ++r) {
    const char* row = d.rows.at(r);
    // Deleted rows keep their place in the store and are only marked, so they have to be passed
    // over here.
    if (!detail::isDeleted(row)) images.write(row);
  }
  w.EndArray();
  w.EndObject();
  // The output must be finished before the string is moved into the packet.
  os.finish();
  return OleVariant::packet(std::move(out));
}

OleVariant TClientDataSet::Delta() const {
  if (!Active()) return OleVariant();
  const Impl& d = *d_;
  std::string out;
  out.reserve(256 + size_t(d.log.count()) * d.layout.rowSize * 3);
  detail::StringOutput os(out);
  JsonWriter w(os);
  ImageWriter images(w, d.layout);
  // A null image leaves its key out: an insert carries only "new", a delete only "old", a modify
  // both.
  auto change = [&](const char* op, const char* oldRow, const char* newRow) {
    w.StartObject();
    w.Key("op");
    w.String(op);
    if (oldRow) {
      w.Key("old");
      images.write(oldRow);
    }
    if (newRow) {
      w.Key("new");
      images.write(newRow);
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
        // One entry covers aux rows in sequence: row 5 with aux 3 stands for rows 5, 6 and 7. Rows
        // no longer marked as inserted give no change; the others go out with the values they hold
        // now.
        for (uint32_t r = e.row; r < e.row + e.aux; ++r) {
          const char* row = d.rows.at(r);
          if (detail::logState(row) == detail::kLogInserted) change("insert", nullptr, row);
        }
        break;
      case ChangeLog::Kind::Modify: {
        const char* row = d.rows.at(e.row);
        // A row edited and later deleted goes out as a delete with its image from before the edit:
        // a value changed from 10 to 12 is reported as 10.
        if (detail::logState(row) == detail::kLogDeleted)
          change("delete", d.log.oldImage(e.aux), nullptr);
        else
          change("modify", d.log.oldImage(e.aux), row);
        break;
      }
      case ChangeLog::Kind::Delete:
        // The image of a deleted row is still in the store, so it supplies the old values itself.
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
  detail::RowLayout layout = detail::RowLayout::make(fields_);
  detail::RowStore rows(layout.rowSize);
  // Rows are parsed into a local store, so a packet that fails leaves the open record set, its
  // pending row and its change log as they were.
  ImageSink sink{fields_, layout, rows, {}, {}};
  try {
    detail::readDataPacket(detail::JsonInput(dataPacket.packetJson()), sink);
  } catch (const EDatabaseError& e) {
    if (prefix.empty()) throw;
    throw EDatabaseError(prefix + e.what());
  }
  // Everything checked: the packet replaces whatever the record set held.
  Close();
  // Text slots as wide as the packet's longest texts.
  std::vector<int> widths(fields_.size(), 0);
  // Measured before the layout is moved away below. Number fields keep width 0; a text field whose
  // longest value has 12 bytes gets 12, whatever its Size.
  for (uint32_t r = 0; r < rows.size(); ++r)
    for (size_t i = 0; i < layout.slots.size(); ++i)
      if (layout.slots[i].type == TFieldType::ftString)
        widths[i] = std::max<int>(widths[i], detail::textOf(rows.at(r), layout.slots[i]).size());
  // The order matters: the record set first takes the layout the rows were parsed with, then the
  // rows, and only then converts them to the measured widths.
  d_->reset(std::move(layout));
  d_->rows = std::move(rows);
  d_->relayout(detail::RowLayout::make(fields_, &widths));
  d_->live = d_->rows.size();
  // Has to follow relayout, so that the fields get their places in the final layout.
  placeFields();
  state_ = TDataSetState::dsBrowse;
  // The first row becomes current; a packet without rows opens with no current row and eof set.
  d_->cursor = d_->nextLive(0);
  d_->eof = d_->cursor == Impl::kNoRow;
}

}  // namespace imq::dataset
