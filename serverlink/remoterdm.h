#pragma once
// The server object reached through the screen's connection component: every call asks the
// connection for its application-server object afresh and invokes the method by name.
// BeginSetDadosEtl/EndSetDadosEtl are the connection's Begin and End.
//
// An import's writes stand on its clearing: from a clearing that succeeded to the import's
// closing SetHistorico the connection is pinned (a lost connection fails the import, it is never
// resumed over a new one), and with a server that offers the checked clearing every SetDadosEtl
// and the closing SetHistorico present the token the clearing handed back.

#include <optional>
#include <string>

#include "host/net/netconnection.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::serverlink {

class RemoteRdmImpBovespa final : public IRdmImpBovespa {
 public:
  explicit RemoteRdmImpBovespa(net::TNetConnection& netImpBov) : net_(netImpBov) {}
  OleVariant GetOpen() override;
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) override;
  // With a server that does not offer the check, the three-argument clearing (the preview
  // GetDtMax asked for is then the only check).
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day,
                         const LaterQuotes& later) override;
  OleVariant SetDadosEtl(const OleVariant& changePacket) override;
  void BeginSetDadosEtl(const OleVariant& changePacket) override;
  void PrepareSetDadosEtl(OleVariant changePacket) override;
  void BeginPreparedSetDadosEtl() override;
  OleVariant EndSetDadosEtl() override;
  int SetDadosEtlPending() const override { return net_.CallsPending(); }
  int SetDadosEtlInFlightAllowed() const override;
  OleVariant SetHistorico(const std::string& state, const std::string& fileName,
                          const std::string& errorText) override;
  OleVariant GetHistorico(std::int32_t limit) override;
  OleVariant GetDtMax() override;

 private:
  // A clearing's result: a success starts the import's writes on this connection.
  OleVariant cleared(OleVariant result);
  // SetDadosEtl's arguments: the packet, and the import's token when there is one.
  std::vector<OleVariant> packetArguments(OleVariant changePacket) const;
  // The import's writes end: the token goes, the connection may open again.
  void importEnded();

  net::TNetConnection& net_;
  std::optional<net::TPreparedCall> prepared_;
  std::string token_;  // of the import whose clearing succeeded; empty: none, or no token
};

}  // namespace imq::serverlink
