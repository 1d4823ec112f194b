// Data and change packets from any bytes, through the packet codec and into a record set.
// What reads must be refused with an EDatabaseError or read back the same once written again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/olevariant.h"
#include "dataset/flatchangepacket.h"
#include "dataset/packetcodec.h"
#include "engine/quoterecordsets.h"
#include "fuzz/fuzzcheck.h"

using namespace imq;
using namespace imq::dataset;

namespace {

void dataPacket(std::string_view json) {
  DataPacket p;
  try {
    p = parseDataPacket(json);
  } catch (const EDatabaseError&) {
    return;
  }
  FUZZ_CHECK(!p.fields.empty() && p.fields.size() <= kMaxPacketFields);
  DataPacketWriter writer(p.fields);
  for (const PacketRow& row : p.rows) writer.addRow(row);
  const DataPacket again = parseDataPacket(writer.finish());
  FUZZ_CHECK(again.fields == p.fields);
  FUZZ_CHECK(again.rows == p.rows);
}

// The server's reader agrees with parseChangePacket: the same refusal, or the same values.
void flatChangePacket(const std::string& json, const ChangePacket* parsed,
                      const std::string& refusal) {
  static FlatChangePacket flat;  // one reader for every input, as a connection keeps it
  try {
    flat.read(json);
  } catch (const EDatabaseError& e) {
    FUZZ_CHECK(!parsed && refusal == e.what());
    FUZZ_CHECK(flat.size() == 0);
    return;
  }
  FUZZ_CHECK(parsed);
  FUZZ_CHECK(flat.fields() == parsed->fields);
  FUZZ_CHECK(flat.size() == parsed->changes.size());
  auto same = [](std::span<const PacketCell> cells, const PacketRow& row) {
    if (cells.size() != row.size()) return false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const PacketCell& c = cells[i];
      const PacketValue& v = row[i];
      if (c.index() != v.index()) return false;
      if (const auto* t = std::get_if<std::string_view>(&c); t && *t != std::get<std::string>(v))
        return false;
      if (const auto* n = std::get_if<int32_t>(&c); n && *n != std::get<int32_t>(v)) return false;
      if (const auto* d = std::get_if<double>(&c);
          d && std::memcmp(d, &std::get<double>(v), sizeof *d) != 0)
        return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < flat.size(); ++i) {
    FUZZ_CHECK(flat.op(i) == parsed->changes[i].op);
    FUZZ_CHECK(same(flat.oldValues(i), parsed->changes[i].oldValues));
    FUZZ_CHECK(same(flat.newValues(i), parsed->changes[i].newValues));
  }
}

void changePacket(const std::string& json) {
  ChangePacket c;
  try {
    c = parseChangePacket(json);
  } catch (const EDatabaseError& e) {
    flatChangePacket(json, nullptr, e.what());
    return;
  }
  flatChangePacket(json, &c, {});
  const ChangePacket again = parseChangePacket(writeChangePacket(c));
  FUZZ_CHECK(again.fields == c.fields);
  FUZZ_CHECK(again.changes.size() == c.changes.size());
  for (std::size_t i = 0; i < c.changes.size(); ++i) {
    FUZZ_CHECK(again.changes[i].op == c.changes[i].op);
    FUZZ_CHECK(again.changes[i].oldValues == c.changes[i].oldValues);
    FUZZ_CHECK(again.changes[i].newValues == c.changes[i].newValues);
  }
}

// The record set's own reader, with the import's field lists.
void recordSets(const std::string& json) {
  static engine::QuoteRecordSets sets;
  for (TClientDataSet* ds : {&sets.cdsImportacao, &sets.cdsMedia}) {
    try {
      ds->SetData(OleVariant::packet(json));
    } catch (const EDatabaseError&) {
      continue;
    }
    // What it took, it hands out again as a packet the codec reads.
    const DataPacket back = parseDataPacket(ds->Data().packetJson());
    FUZZ_CHECK(static_cast<int>(back.rows.size()) == ds->RecordCount());
    ds->Close();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  dataPacket(json);
  changePacket(json);
  recordSets(json);
  return 0;
}
