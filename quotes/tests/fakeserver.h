#pragma once
// A server object for tests: records the calls, answers SetDelDtSup with success (or the
// failure it is told to give) and can hand back other date values by reference.

#include <optional>
#include <string>
#include <vector>

#include "host/core/consiste.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::testing {

struct DelDtSupCall {
  std::string month, year, day;
  bool operator==(const DelDtSupCall&) const = default;
};

class FakeRdmImpBovespa : public serverlink::IRdmImpBovespa {
 public:
  OleVariant GetOpen() override {
    ++getOpenCalls;
    if (getOpenFailure) return MakeResultFail(*getOpenFailure);
    return MakeResultOk(getOpenPacket);
  }
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) override {
    delDtSupCalls.push_back({month.toText(), year.toText(), day.toText()});
    if (handBack) {
      month = handBack->month;
      year = handBack->year;
      day = handBack->day;
    }
    if (delDtSupFailure) return MakeResultFail(*delDtSupFailure);
    return MakeResultOk();
  }
  OleVariant SetDadosEtl(const OleVariant& changePacket) override {
    changePackets.push_back(changePacket);
    if (setDadosEtlFailure) return MakeResultFail(*setDadosEtlFailure);
    return MakeResultOk();
  }

  std::vector<DelDtSupCall> delDtSupCalls;
  std::optional<DelDtSupCall> handBack;
  std::optional<std::string> delDtSupFailure;
  int getOpenCalls = 0;
  OleVariant getOpenPacket;
  std::optional<std::string> getOpenFailure;
  std::vector<OleVariant> changePackets;
  std::optional<std::string> setDadosEtlFailure;
};

}  // namespace imq::testing
