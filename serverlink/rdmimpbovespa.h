#pragma once
// The three remote methods of the server object "IMQ52800.rdmImpBovespa", as the module calls
// them. Each returns the call's result variant, which the caller hands to CheckResultServ.

#include "host/core/olevariant.h"

namespace imq::serverlink {

inline constexpr const char* kServerName = "IMQ52800.rdmImpBovespa";

class IRdmImpBovespa {
 public:
  virtual ~IRdmImpBovespa() = default;
  // The data packet that cdsImportacao opens with.
  virtual OleVariant GetOpen() = 0;
  // Deletes stored quotes dated on or after day/month/year. The three are by reference: the
  // values the server hands back replace the caller's.
  virtual OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) = 0;
  // Applies one change packet, all or nothing.
  virtual OleVariant SetDadosEtl(const OleVariant& changePacket) = 0;
};

}  // namespace imq::serverlink
