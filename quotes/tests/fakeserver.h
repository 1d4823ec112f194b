#pragma once
// A server object for tests: records the calls (and their order), answers with success (or the
// failure it is told to give) and can hand back other date values by reference.

#include <optional>
#include <string>
#include <vector>

#include "base/consiste.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::testing {

struct HistoryCall {
  std::string state, fileName, errorText;
  bool operator==(const HistoryCall&) const = default;
};

struct DelDtSupCall {
  std::string month, year, day;
  bool operator==(const DelDtSupCall&) const = default;
};

class FakeRdmImpBovespa : public serverlink::IRdmImpBovespa {
 public:
  OleVariant GetOpen() override {
    calls.push_back("GetOpen");
    ++getOpenCalls;
    if (getOpenFailure) return MakeResultFail(*getOpenFailure);
    return MakeResultOk(getOpenPacket);
  }
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) override {
    calls.push_back("SetDelDtSup");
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
    calls.push_back("SetDadosEtl");
    changePackets.push_back(changePacket);
    if (setDadosEtlFailure) return MakeResultFail(*setDadosEtlFailure);
    return MakeResultOk();
  }

  OleVariant SetHistorico(const std::string& state, const std::string& fileName,
                          const std::string& errorText) override {
    calls.push_back("SetHistorico " + state);
    historyCalls.push_back({state, fileName, errorText});
    if (historyFailure) return MakeResultFail(*historyFailure);
    return MakeResultOk();
  }

  std::vector<std::string> calls;  // method names in call order (SetHistorico with its state)
  std::vector<HistoryCall> historyCalls;
  std::optional<std::string> historyFailure;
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
