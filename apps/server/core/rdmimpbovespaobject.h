#pragma once
// The server object "IMQ52800.rdmImpBovespa": GetOpen, SetDelDtSup, SetDadosEtl, SetHistorico,
// GetHistorico and GetDtMax over one store session. One instance per connection; it remembers the
// date that connection last cleared from, which is where GetOpen's rows start, and the import
// history row the connection's import writes. A connection that closes while its import is
// still running leaves that row marked cut off. A client may send a change packet before the
// answer to the one before it: once a packet of an import (a history row open) failed, the
// later ones are refused unapplied until the next clearing or history call.
//
// The fence: a clearing that takes the store's lease hands back the import's token; a write
// that presents a token is applied only while that token's import holds the lease (refusal
// lease-not-held otherwise, nothing applied). A write without one (a client older than the
// token) stands on its connection's lease when its import holds it, and otherwise only while
// no import holds the lease at all, for its own transaction.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/server/core/serverobject.h"
#include "apps/server/store/quotestore.h"
#include "dataset/flatchangepacket.h"

namespace imq::server {

// The time now, UTC, ISO-8601 to the second ("2026-12-18T13:20:05Z").
std::string utcNow();

// The closings of history rows that could not be written when their imports ended (a full
// disk, a failed transaction), shared by the connections of one store in a server process:
// each of them tries them again at its next call and when it closes, so that no row of an
// import that has ended stays "running" while the server lives (a restarted server closes what
// is left as cut off).
class OwedClosings {
 public:
  struct Closing {
    store::ImportId import = store::kNoImport;
    store::ImportOutcome outcome = store::ImportOutcome::Failed;
    std::string ended, error;
  };
  void owe(Closing closing);
  // Tries every owed closing on store; keeps (and logs) those that fail again.
  void settle(store::IQuoteStore& store) noexcept;
  bool empty() const { return !any_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::vector<Closing> owed_;
  std::atomic<bool> any_{false};
};

class RdmImpBovespaObject final : public IServerObject {
 public:
  using Clock = std::function<std::string()>;

  // client: the connection's peer as the log names it ("127.0.0.1:50412"), for the history.
  // owed: the closings the connections on this store owe (one of its own when null).
  explicit RdmImpBovespaObject(std::unique_ptr<store::IQuoteStore> store, std::string client = {},
                               Clock clock = utcNow, std::shared_ptr<OwedClosings> owed = nullptr);
  ~RdmImpBovespaObject() override;
  RdmImpBovespaObject(const RdmImpBovespaObject&) = delete;
  RdmImpBovespaObject& operator=(const RdmImpBovespaObject&) = delete;

  // The features of protocol/rdmcontract.h it offers.
  OleVariant attachAnswer() const override;
  Outcome call(const std::string& method, std::vector<OleVariant>& params) override;
  // SetDadosEtl's packet is read and checked ahead.
  std::unique_ptr<Ahead> prepare(const std::string& method,
                                 const std::vector<OleVariant>& params) noexcept override;
  Outcome callPrepared(const std::string& method, std::vector<OleVariant>& params,
                       std::unique_ptr<Ahead> ahead) override;
  // The buffers kept for the next change packet.
  std::size_t keptBytes() const noexcept override;
  void releaseKept() noexcept override;

  // The longest packet GetOpen hands out, so that its answer stays within the client's frame
  // limit; one longer is refused with a failure, never cut short (the rows left out would be
  // taken for absent).
  void setMaxOpenPacket(std::size_t bytes) { maxOpenPacket_ = bytes; }

 private:
  struct Date {
    std::string year, month, day;
  };
  Outcome getOpen();
  Outcome setDelDtSup(std::vector<OleVariant>& params);
  struct PacketAhead;
  // token: the import token presented (SetDadosEtl's second argument), or null.
  Outcome setDadosEtl(const OleVariant& changePacket, const OleVariant* token);
  Outcome setDadosEtl(PacketAhead& ahead, const OleVariant* token);
  // The packet read and checked, into the buffers of the last one; null only when memory ran
  // out. Touches nothing a call uses: it may run while a call does.
  std::unique_ptr<PacketAhead> readPacket(const OleVariant& changePacket) noexcept;
  Outcome applyPacket(PacketAhead& ahead, const OleVariant* token);
  Outcome setHistorico(const std::vector<OleVariant>& params);
  Outcome getHistorico(const OleVariant& limit);
  Outcome getDtMax();
  // Closes the open history row, if any, with outcome; when the row cannot be written the
  // closing is owed (tried again later, as failed when it was to be completed) and this raises.
  void endImport(store::ImportOutcome outcome, const std::string& error);
  // The presented token is this connection's import's, and that import holds the lease now.
  bool tokenHolds(const OleVariant& token);

  std::unique_ptr<store::IQuoteStore> store_;
  std::string client_;
  Clock clock_;
  std::shared_ptr<OwedClosings> owed_;
  std::optional<Date> clearedFrom_;
  store::ImportId import_ = store::kNoImport;  // the history row open on this connection
  // The token the clearing of import_ handed out; empty before it.
  std::string token_;
  // A change packet of this connection's import failed: the ones after it are refused.
  bool packetFailed_ = false;
  std::size_t maxOpenPacket_;
  // The buffers of the last change packet applied, for the next one to be read into; prepare
  // takes them on the reading thread.
  mutable std::mutex spareMutex_;
  std::optional<dataset::FlatChangePacket> spare_;
};

// The factory the server offers its objects through: every attach to "IMQ52800.rdmImpBovespa"
// opens its own session on the store (spec, table as openQuoteStore takes them) for the
// connection from client.
ConnectionObjectFactory makeServerObjectFactory(std::string storeSpec, std::string table);

}  // namespace imq::server
