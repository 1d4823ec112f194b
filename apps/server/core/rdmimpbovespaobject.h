#pragma once
// The server object "IMQ52800.rdmImpBovespa": GetOpen, SetDelDtSup and SetDadosEtl over one
// store session. One instance per connection; it remembers the date that connection last
// cleared from, which is where GetOpen's rows start.

#include <memory>
#include <optional>
#include <string>

#include "apps/server/core/serverobject.h"
#include "apps/server/store/quotestore.h"

namespace imq::appserver {

inline constexpr const char* kRdmImpBovespaName = "IMQ52800.rdmImpBovespa";

class RdmImpBovespaObject final : public IServerObject {
 public:
  explicit RdmImpBovespaObject(std::unique_ptr<store::IQuoteStore> store);
  Outcome call(const std::string& method, std::vector<OleVariant>& params) override;

 private:
  struct Date {
    std::string year, month, day;
  };
  Outcome getOpen();
  Outcome setDelDtSup(std::vector<OleVariant>& params);
  Outcome setDadosEtl(const OleVariant& changePacket);

  std::unique_ptr<store::IQuoteStore> store_;
  std::optional<Date> clearedFrom_;
};

// The factory the server offers its objects through: every attach to "IMQ52800.rdmImpBovespa"
// opens its own session on the store (spec, table as openQuoteStore takes them).
ServerObjectFactory makeServerObjectFactory(std::string storeSpec, std::string table);

}  // namespace imq::appserver
