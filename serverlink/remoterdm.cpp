#include "serverlink/remoterdm.h"

#include "protocol/protocolerror.h"

namespace imq::serverlink {

OleVariant RemoteRdmImpBovespa::GetOpen() {
  return net_.AppServer().Call("GetOpen", std::vector<OleVariant>{});
}

OleVariant RemoteRdmImpBovespa::SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) {
  return net_.AppServer().Call("SetDelDtSup", std::vector<OleVariant*>{&month, &year, &day});
}

OleVariant RemoteRdmImpBovespa::SetDadosEtl(const OleVariant& changePacket) {
  return net_.AppServer().Call("SetDadosEtl", std::vector<OleVariant>{changePacket});
}

void RemoteRdmImpBovespa::BeginSetDadosEtl(const OleVariant& changePacket) {
  net_.AppServer().Begin("SetDadosEtl", std::vector<OleVariant>{changePacket});
}

OleVariant RemoteRdmImpBovespa::EndSetDadosEtl() {
  return net_.AppServer().End();
}

OleVariant RemoteRdmImpBovespa::SetHistorico(const std::string& state, const std::string& fileName,
                                             const std::string& errorText) {
  return net_.AppServer().Call(
      "SetHistorico",
      std::vector<OleVariant>{OleVariant(state), OleVariant(fileName), OleVariant(errorText)});
}

OleVariant RemoteRdmImpBovespa::GetHistorico(std::int32_t limit) {
  return net_.AppServer().Call("GetHistorico", std::vector<OleVariant>{OleVariant(limit)});
}

OleVariant RemoteRdmImpBovespa::GetDtMax() {
  try {
    return net_.AppServer().Call("GetDtMax", std::vector<OleVariant>{});
  } catch (const EConnectionError& e) {
    if (e.rpcCode() == protocol::kMethodNotFound) return MethodUnknown("GetDtMax");
    throw;
  }
}

}  // namespace imq::serverlink
