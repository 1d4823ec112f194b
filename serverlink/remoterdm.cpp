#include "serverlink/remoterdm.h"

#include "protocol/protocolerror.h"

namespace imq::serverlink {

OleVariant RemoteRdmImpBovespa::GetOpen() {
  return net_.AppServer().Call(protocol::kGetOpen, std::vector<OleVariant>{});
}

OleVariant RemoteRdmImpBovespa::SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) {
  return net_.AppServer().Call(protocol::kSetDelDtSup,
                               std::vector<OleVariant*>{&month, &year, &day});
}

OleVariant RemoteRdmImpBovespa::SetDadosEtl(const OleVariant& changePacket) {
  return net_.AppServer().Call(protocol::kSetDadosEtl, std::vector<OleVariant>{changePacket});
}

void RemoteRdmImpBovespa::BeginSetDadosEtl(const OleVariant& changePacket) {
  net_.AppServer().Begin(protocol::kSetDadosEtl, std::vector<OleVariant>{changePacket});
}

void RemoteRdmImpBovespa::PrepareSetDadosEtl(OleVariant changePacket) {
  // The connection is not asked for its server object here: with no call begun that would
  // connect, and making bytes needs no connection.
  prepared_ = net::TAppServer(net_).Prepare(protocol::kSetDadosEtl,
                                            std::vector<OleVariant>{std::move(changePacket)});
}

void RemoteRdmImpBovespa::BeginPreparedSetDadosEtl() {
  if (!prepared_) throw std::logic_error("BeginPreparedSetDadosEtl without a packet prepared");
  net::TPreparedCall call = std::move(*prepared_);
  prepared_.reset();
  net_.AppServer().Begin(std::move(call));
}

OleVariant RemoteRdmImpBovespa::EndSetDadosEtl() {
  return net_.AppServer().End();
}

OleVariant RemoteRdmImpBovespa::SetHistorico(const std::string& state, const std::string& fileName,
                                             const std::string& errorText) {
  return net_.AppServer().Call(
      protocol::kSetHistorico,
      std::vector<OleVariant>{OleVariant(state), OleVariant(fileName), OleVariant(errorText)});
}

OleVariant RemoteRdmImpBovespa::GetHistorico(std::int32_t limit) {
  return net_.AppServer().Call(protocol::kGetHistorico, std::vector<OleVariant>{OleVariant(limit)});
}

OleVariant RemoteRdmImpBovespa::GetDtMax() {
  try {
    return net_.AppServer().Call(protocol::kGetDtMax, std::vector<OleVariant>{});
  } catch (const EConnectionError& e) {
    if (e.rpcCode() == protocol::kMethodNotFound) return MethodUnknown(protocol::kGetDtMax);
    throw;
  }
}

}  // namespace imq::serverlink
