#pragma once
// The remote methods of the server object "IMQ52800.rdmImpBovespa", as the module calls them.
// Each returns the call's result variant, which the caller hands to CheckResultServ.

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/consiste.h"
#include "base/olevariant.h"
#include "base/refusals.h"
#include "protocol/rdmcontract.h"

namespace imq::serverlink {

// What the checked clearing is told besides its date: the cleared file's last date, and which
// quotes after it may be deleted. The server refuses the clearing (refusal later-quotes, nothing
// deleted) when the store holds quotes after the file's last date, unless replacing them was
// asked for: for any (replaceAny), or for those up to the date the user was shown
// (replaceUpTo, [year, month, day] as GetDtMax hands it).
struct LaterQuotes {
  std::string lastYear, lastMonth, lastDay;
  bool replaceAny = false;
  std::optional<std::vector<std::string>> replaceUpTo;
};

class IRdmImpBovespa {
 public:
  virtual ~IRdmImpBovespa() = default;
  // The data packet that cdsImportacao opens with.
  virtual OleVariant GetOpen() = 0;
  // Deletes stored quotes dated on or after day/month/year. The three are by reference: the
  // values the server hands back replace the caller's.
  virtual OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) = 0;
  // The same, checked by the server under the lease in the deletion's transaction (a server
  // that offers the check: docs/protocol.md): an import's clearing. From its success to the
  // import's closing SetHistorico, every write of the import stands on the lease the clearing
  // took (the server object that offers the check keeps the import's token and presents it),
  // and goes over the connection the clearing went over, never another. A server object
  // without the check clears unchecked.
  virtual OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day,
                                 const LaterQuotes& later) {
    (void)later;
    return SetDelDtSup(month, year, day);
  }
  // Applies one change packet, all or nothing.
  virtual OleVariant SetDadosEtl(const OleVariant& changePacket) = 0;
  // SetDadosEtl in two halves, so that the caller works on while the server applies the
  // packet: Begin sends it (raising when it cannot), End waits for and returns the result
  // variant of the oldest packet begun. At most kMaxDadosEtlBegun packets wait for their End
  // (SetDadosEtlPending() counts them), and no other call is made before they are ended. The
  // server applies them in order; once it refused one it refuses the ones sent after it in the
  // same import unapplied. The connection keeps that state (RemoteRdmImpBovespa asks it); a
  // server object without a connection of its own to split makes the call at Begin and keeps
  // its result here for End.
  static constexpr int kMaxDadosEtlBegun = 2;
  virtual void BeginSetDadosEtl(const OleVariant& changePacket) {
    if (beganDadosEtl_.size() >= kMaxDadosEtlBegun)
      throw std::logic_error("BeginSetDadosEtl with as many begun as may wait for their End");
    beganDadosEtl_.push_back(SetDadosEtl(changePacket));
  }
  virtual OleVariant EndSetDadosEtl() {
    if (beganDadosEtl_.empty()) throw std::logic_error("EndSetDadosEtl without a BeginSetDadosEtl");
    OleVariant result = std::move(beganDadosEtl_.front());
    beganDadosEtl_.pop_front();
    return result;
  }
  virtual int SetDadosEtlPending() const { return static_cast<int>(beganDadosEtl_.size()); }
  // How many packets may wait for their End at once: kMaxDadosEtlBegun only with a server that
  // refuses what follows a failed packet of an import (a packet sent before the failure's
  // answer would otherwise be stored after a gap), else 1.
  virtual int SetDadosEtlInFlightAllowed() const { return kMaxDadosEtlBegun; }
  // BeginSetDadosEtl in two steps, so that the packet's bytes are made while the packet begun
  // before is still being applied: Prepare keeps the packet ready to go (one at a time, a
  // later one replaces it; nothing goes, nothing is raised that a Begin would raise), and
  // BeginPrepared sends it as BeginSetDadosEtl would. A server object with no bytes of its own
  // to make keeps the packet and hands it to BeginSetDadosEtl.
  virtual void PrepareSetDadosEtl(OleVariant changePacket) { prepared_ = std::move(changePacket); }
  virtual void BeginPreparedSetDadosEtl() {
    if (!prepared_) throw std::logic_error("BeginPreparedSetDadosEtl without a packet prepared");
    const OleVariant packet = std::move(*prepared_);
    prepared_.reset();
    BeginSetDadosEtl(packet);
  }

  // The import history kept by the server. state: "started" (right before SetDelDtSup; opens
  // this connection's row for the file), or "completed", "stopped", "failed" (closes it with
  // that outcome and the error text; the closing ends the import, its token and its pinned
  // connection, whatever its result). fileName is the file's base name, at most
  // protocol::kMaxFileNameBytes bytes.
  // A server object that keeps no history answers with success.
  virtual OleVariant SetHistorico(const std::string& state, const std::string& fileName,
                                  const std::string& errorText) {
    (void)state, (void)fileName, (void)errorText;
    return MakeResultOk();
  }
  // The latest rows of the history, newest first (limit 1..protocol::kMaxHistoryRows): an array of
  // rows, each [id, started, ended, client, fileName, clearedFrom, rowsRemoved, batches, inserted,
  // modified, outcome, error].
  virtual OleVariant GetHistorico(std::int32_t limit) {
    (void)limit;
    return MakeResultOk(OleVariant(std::vector<OleVariant>{}));
  }
  // The date of the latest quote the store holds: the payload is [year, month, day] (texts as
  // the file spells them), or null when the store holds none. A server without the method (one
  // older than it) answers with the refusal method-unknown, which CheckResultServ raises as an
  // EServerResult of that code: the date is then unknown, and nothing is wrong. So does an
  // object that does not override this.
  virtual OleVariant GetDtMax() { return MethodUnknown(protocol::kGetDtMax); }

 protected:
  // The failure result of a method this server does not have.
  static OleVariant MethodUnknown(const std::string& method) {
    return MakeResultFail("the application server has no method " + method, refusal::kMethodUnknown,
                          {});
  }

 private:
  std::deque<OleVariant> beganDadosEtl_;  // the results of the default BeginSetDadosEtl
  std::optional<OleVariant> prepared_;    // of the default PrepareSetDadosEtl
};

}  // namespace imq::serverlink
