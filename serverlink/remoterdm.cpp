#include "serverlink/remoterdm.h"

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

}  // namespace imq::serverlink
