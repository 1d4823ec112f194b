#include "apps/server/core/rdmimpbovespaobject.h"

#include "dataset/packetcodec.h"
#include "host/core/consiste.h"
#include "protocol/jsonrpc.h"
#include "protocol/protocolerror.h"

namespace imq::appserver {

namespace {

using protocol::ProtocolError;

void expectArgumentCount(const std::string& method, const std::vector<OleVariant>& params,
                         std::size_t count, const char* names) {
  if (params.size() != count)
    throw ProtocolError(protocol::kInvalidParams, method + " takes " + std::to_string(count) +
                                                      " argument" + (count == 1 ? "" : "s") + " (" +
                                                      names + "), not " +
                                                      std::to_string(params.size()));
}

std::size_t utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// A date piece as the module cuts it from a quote line: a text of at most maxLength
// characters. Returns the failure text, empty when it is fine.
std::string checkDatePiece(const OleVariant& v, const char* name, std::size_t maxLength) {
  std::string limit = "a text of at most " + std::to_string(maxLength) + " characters";
  if (v.kind() != OleVariant::Kind::Text)
    return std::string("the ") + name + " must be " + limit + ", not " + v.describe();
  if (utf8Length(v.toText()) > maxLength)
    return std::string("the ") + name + " must be " + limit + ", not \"" +
           protocol::excerpt(v.toText()) + "\"";
  return {};
}

std::string fieldsText(const std::vector<dataset::PacketField>& fields) {
  std::string out;
  for (const auto& f : fields) {
    if (!out.empty()) out += ", ";
    out += f.name;
    switch (f.type) {
      case dataset::PacketFieldType::String:
        out += " string(" + std::to_string(f.size) + ")";
        break;
      case dataset::PacketFieldType::Integer:
        out += " integer";
        break;
      case dataset::PacketFieldType::Float:
        out += " float";
        break;
    }
  }
  return out;
}

IServerObject::Outcome failed(const std::string& method, const std::string& why,
                              std::vector<OleVariant> byref = {}) {
  std::string text = method + " failed: " + why;
  return {MakeResultFail(text), std::move(byref), text};
}

}  // namespace

RdmImpBovespaObject::RdmImpBovespaObject(std::unique_ptr<store::IQuoteStore> store)
    : store_(std::move(store)) {}

IServerObject::Outcome RdmImpBovespaObject::call(const std::string& method,
                                                 std::vector<OleVariant>& params) {
  if (method == "GetOpen") {
    expectArgumentCount(method, params, 0, "none");
    return getOpen();
  }
  if (method == "SetDelDtSup") {
    expectArgumentCount(method, params, 3, "month, year, day");
    return setDelDtSup(params);
  }
  if (method == "SetDadosEtl") {
    expectArgumentCount(method, params, 1, "the change packet");
    return setDadosEtl(params[0]);
  }
  throw ProtocolError(protocol::kMethodNotFound,
                      std::string(kRdmImpBovespaName) + " has no method \"" + method + "\"");
}

IServerObject::Outcome RdmImpBovespaObject::getOpen() {
  try {
    std::string packet;
    if (clearedFrom_)
      packet = store_->dataPacketFrom(clearedFrom_->year, clearedFrom_->month, clearedFrom_->day);
    else
      packet = dataset::DataPacketWriter(store::quoteFields()).finish();
    return {MakeResultOk(OleVariant::packet(std::move(packet))), {}, {}};
  } catch (const std::exception& e) {
    return failed("GetOpen", e.what());
  }
}

IServerObject::Outcome RdmImpBovespaObject::setDelDtSup(std::vector<OleVariant>& params) {
  const OleVariant& month = params[0];
  const OleVariant& year = params[1];
  const OleVariant& day = params[2];
  for (std::string why : {checkDatePiece(month, "month", 2), checkDatePiece(year, "year", 4),
                          checkDatePiece(day, "day", 2)})
    if (!why.empty()) return failed("SetDelDtSup", why, params);
  try {
    store_->deleteFrom(year.toText(), month.toText(), day.toText());
  } catch (const std::exception& e) {
    return failed("SetDelDtSup", e.what(), params);
  }
  clearedFrom_ = Date{year.toText(), month.toText(), day.toText()};
  return {MakeResultOk(), params, {}};
}

IServerObject::Outcome RdmImpBovespaObject::setDadosEtl(const OleVariant& changePacket) {
  if (!changePacket.isPacket())
    return failed("SetDadosEtl",
                  "the argument must be a change packet, not " + changePacket.describe());
  try {
    dataset::ChangePacket packet = dataset::parseChangePacket(changePacket.packetJson());
    const auto& expected = store::quoteFields();
    if (packet.fields != expected)
      return failed("SetDadosEtl",
                    "the change packet's fields are not the quotes' fields (" +
                        fieldsText(expected) + "); it has " +
                        (packet.fields.empty() ? std::string("none") : fieldsText(packet.fields)));
    store_->applyChanges(packet);
  } catch (const std::exception& e) {
    return failed("SetDadosEtl", e.what());
  }
  return {MakeResultOk(), {}, {}};
}

ServerObjectFactory makeServerObjectFactory(std::string storeSpec, std::string table) {
  return [storeSpec = std::move(storeSpec),
          table = std::move(table)](const std::string& name) -> std::unique_ptr<IServerObject> {
    if (name != kRdmImpBovespaName) return nullptr;
    return std::make_unique<RdmImpBovespaObject>(store::openQuoteStore(storeSpec, table));
  };
}

}  // namespace imq::appserver
