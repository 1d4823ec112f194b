// Data and change packets from any bytes, through the packet codec and into a record set.
// What reads must be refused with an EDatabaseError or read back the same once written again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/packetcodec.h"
#include "engine/quoterecordsets.h"
#include "fuzz/fuzzcheck.h"
#include "base/olevariant.h"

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

void changePacket(std::string_view json) {
  ChangePacket c;
  try {
    c = parseChangePacket(json);
  } catch (const EDatabaseError&) {
    return;
  }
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
