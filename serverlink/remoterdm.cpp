#include "serverlink/remoterdm.h"

#include "protocol/protocolerror.h"

namespace imq::serverlink {

namespace {

OleVariant DateArgument(const std::string& year, const std::string& month, const std::string& day) {
  return VarArrayOf({OleVariant(year), OleVariant(month), OleVariant(day)});
}

}  // namespace

OleVariant RemoteRdmImpBovespa::GetOpen() {
  return net_.AppServer().Call(protocol::kGetOpen, std::vector<OleVariant>{});
}

OleVariant RemoteRdmImpBovespa::SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) {
  return cleared(
      net_.AppServer().Call(protocol::kSetDelDtSup, std::vector<OleVariant*>{&month, &year, &day}));
}

OleVariant RemoteRdmImpBovespa::SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day,
                                            const LaterQuotes& later) {
  net::TAppServer server = net_.AppServer();  // connected: what the server offers is known
  if (!net_.ServerOffers(protocol::kFeatureCheckedClearing))
    return cleared(server.Call(protocol::kSetDelDtSup, {&month, &year, &day}));
  OleVariant last = DateArgument(later.lastYear, later.lastMonth, later.lastDay);
  OleVariant replace(later.replaceAny);
  if (!later.replaceAny && later.replaceUpTo && later.replaceUpTo->size() == 3)
    replace =
        DateArgument((*later.replaceUpTo)[0], (*later.replaceUpTo)[1], (*later.replaceUpTo)[2]);
  OleVariant result = server.Call(protocol::kSetDelDtSup, {&month, &year, &day, &last, &replace});
  if (result.isArray() && result.toArray().size() == 3 && result.toArray()[0] == OleVariant(true) &&
      result.toArray()[2].kind() == OleVariant::Kind::Text)
    token_ = result.toArray()[2].toText();
  return cleared(std::move(result));
}

OleVariant RemoteRdmImpBovespa::cleared(OleVariant result) {
  // Whatever the payload: the store was cleared for this import on this connection.
  if (result.isArray() && !result.toArray().empty() && result.toArray()[0] == OleVariant(true))
    net_.SetPinned(true);
  return result;
}

std::vector<OleVariant> RemoteRdmImpBovespa::packetArguments(OleVariant changePacket) const {
  // Moved in, not listed: a list would copy the packet's bytes.
  std::vector<OleVariant> args;
  args.reserve(2);
  args.push_back(std::move(changePacket));
  if (!token_.empty()) args.emplace_back(token_);
  return args;
}

OleVariant RemoteRdmImpBovespa::SetDadosEtl(const OleVariant& changePacket) {
  return net_.AppServer().Call(protocol::kSetDadosEtl, packetArguments(changePacket));
}

void RemoteRdmImpBovespa::BeginSetDadosEtl(const OleVariant& changePacket) {
  net_.AppServer().Begin(protocol::kSetDadosEtl, packetArguments(changePacket));
}

void RemoteRdmImpBovespa::PrepareSetDadosEtl(OleVariant changePacket) {
  // The connection is not asked for its server object here: with no call begun that would
  // connect, and making bytes needs no connection.
  prepared_ = net::TAppServer(net_).Prepare(protocol::kSetDadosEtl,
                                            packetArguments(std::move(changePacket)));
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

int RemoteRdmImpBovespa::SetDadosEtlInFlightAllowed() const {
  // A server that may store a packet sent after a failed one gets one at a time.
  return net_.ServerOffers(protocol::kFeatureRefusesAfterFailedPacket) ? kMaxDadosEtlBegun : 1;
}

void RemoteRdmImpBovespa::importEnded() {
  token_.clear();
  net_.SetPinned(false);
}

OleVariant RemoteRdmImpBovespa::SetHistorico(const std::string& state, const std::string& fileName,
                                             const std::string& errorText) {
  std::vector<OleVariant> args{OleVariant(state), OleVariant(fileName), OleVariant(errorText)};
  if (state == "started") {
    importEnded();  // a new import: nothing of an earlier one goes on
    return net_.AppServer().Call(protocol::kSetHistorico, std::move(args));
  }
  // The closing ends the import's writes, whether or not it gets through.
  struct Ended {
    RemoteRdmImpBovespa& link;
    ~Ended() { link.importEnded(); }
  } ended{*this};
  if (!token_.empty()) args.emplace_back(token_);
  try {
    return net_.AppServer().Call(protocol::kSetHistorico, std::move(args));
  } catch (const EConnectionError& e) {
    // A server older than the history: nothing to close, and nothing is wrong.
    if (e.rpcCode() == protocol::kMethodNotFound) return MethodUnknown(protocol::kSetHistorico);
    throw;
  }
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
