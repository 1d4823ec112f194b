#pragma once
// The server object reached through the screen's connection component: every call asks the
// connection for its application-server object afresh and invokes the method by name.
// BeginSetDadosEtl/EndSetDadosEtl are the connection's Begin and End.

#include <optional>

#include "host/net/netconnection.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::serverlink {

class RemoteRdmImpBovespa final : public IRdmImpBovespa {
 public:
  explicit RemoteRdmImpBovespa(net::TNetConnection& netImpBov) : net_(netImpBov) {}
  OleVariant GetOpen() override;
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) override;
  OleVariant SetDadosEtl(const OleVariant& changePacket) override;
  void BeginSetDadosEtl(const OleVariant& changePacket) override;
  void PrepareSetDadosEtl(OleVariant changePacket) override;
  void BeginPreparedSetDadosEtl() override;
  OleVariant EndSetDadosEtl() override;
  int SetDadosEtlPending() const override { return net_.CallsPending(); }
  OleVariant SetHistorico(const std::string& state, const std::string& fileName,
                          const std::string& errorText) override;
  OleVariant GetHistorico(std::int32_t limit) override;
  OleVariant GetDtMax() override;

 private:
  net::TNetConnection& net_;
  std::optional<net::TPreparedCall> prepared_;
};

}  // namespace imq::serverlink
