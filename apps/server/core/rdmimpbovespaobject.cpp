#include "apps/server/core/rdmimpbovespaobject.h"

#include <chrono>
#include <ctime>
#include <random>

#include "apps/server/core/quotearguments.h"
#include "apps/server/core/serverlog.h"
#include "base/consiste.h"
#include "base/refusals.h"
#include "dataset/flatchangepacket.h"
#include "dataset/packetcodec.h"
#include "protocol/jsonrpc.h"
#include "protocol/protocolerror.h"
#include "protocol/rdmcontract.h"

namespace imq::server {

namespace {

using protocol::ProtocolError;

void expectArgumentCount(const std::string& method, const std::vector<OleVariant>& params,
                         std::size_t count, const char* names) {
  if (params.size() != count)
    throw ProtocolError(protocol::kInvalidParams, method + " takes " + std::to_string(count) +
                                                      " argument" + (count == 1 ? "" : "s") + " (" +
                                                      names + "), not " +
                                                      std::to_string(params.size()));
}

std::string fieldsText(const std::vector<dataset::PacketField>& fields) {
  std::string out;
  for (const auto& f : fields) {
    if (!out.empty()) out += ", ";
    out += f.name;
    switch (f.type) {
      case dataset::PacketFieldType::String:
        out += " string(" + std::to_string(f.size) + ")";
        break;
      case dataset::PacketFieldType::Integer:
        out += " integer";
        break;
      case dataset::PacketFieldType::Float:
        out += " float";
        break;
    }
  }
  return out;
}

// The result variant carries the refusal (the server's text without the method, whose name is
// nothing to a person); the log line names the method.
IServerObject::Outcome failed(const std::string& method, const Refusal& refused,
                              std::vector<OleVariant> byref = {}) {
  return {MakeResultFail(refused.text, refused.code, refused.values), std::move(byref),
          method + " failed: " + refused.text};
}

// A failure of the work itself: the store's own refusal, or the server's text.
IServerObject::Outcome failed(const std::string& method, const std::exception& e,
                              std::vector<OleVariant> byref = {}) {
  if (const auto* s = dynamic_cast<const store::StoreError*>(&e); s && !s->code().empty())
    return failed(method, Refusal{s->what(), s->code(), s->values()}, std::move(byref));
  return failed(method, Refusal{e.what(), refusal::kServerFailed, {e.what()}}, std::move(byref));
}

// Error texts longer than this are kept cut short (at a character's start).
constexpr std::size_t kMaxErrorBytes = 4000;

std::string cutShort(std::string text) {
  if (text.size() <= kMaxErrorBytes) return text;
  std::size_t cut = kMaxErrorBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

std::optional<store::ImportOutcome> closingOutcome(const std::string& state) {
  if (state == "completed") return store::ImportOutcome::Completed;
  if (state == "stopped") return store::ImportOutcome::Stopped;
  if (state == "failed") return store::ImportOutcome::Failed;
  return std::nullopt;
}

// "YYYY-MM-DD" as the history keeps it, shown as the module shows dates: DD/MM/YYYY.
OleVariant shownDate(const std::string& isoDate) {
  if (isoDate.empty()) return OleVariant();
  const auto first = isoDate.find('-'), last = isoDate.rfind('-');
  if (first == std::string::npos || first == last) return OleVariant(isoDate);
  return OleVariant(isoDate.substr(last + 1) + "/" + isoDate.substr(first + 1, last - first - 1) +
                    "/" + isoDate.substr(0, first));
}

OleVariant textOrNull(const std::string& text) {
  return text.empty() ? OleVariant() : OleVariant(text);
}

// What an answer's frame holds besides its payload, with room to spare.
constexpr std::size_t kAnswerRoom = 1024;

// The refusal of a clearing while another import holds the lease.
Refusal leaseRefusal(const store::LeaseHolder& holder) {
  return {"another import is running on this store since " + holder.since + " (client " +
              holder.client + ", file " + holder.fileName +
              "); nothing was deleted. Try again when it has finished",
          refusal::kImportRunning,
          {holder.client, holder.fileName, holder.since}};
}

// A new import token: 128 random bits, as hex.
std::string newToken() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    const unsigned bits = random() & 0xffffu;
    for (int shift = 12; shift >= 0; shift -= 4) token.push_back(kHex[(bits >> shift) & 0xf]);
  }
  return token;
}

// A write that does not stand on the store's lease now.
Refusal fenceRefusal(const std::string& why) {
  return {"not applied: " + why, refusal::kLeaseNotHeld};
}

// SetDelDtSup's added arguments: the file's last date and how far later quotes may go.
store::QuoteDate datePieces(const OleVariant& date, const char* what) {
  const auto refuse = [&] {
    throw ProtocolError(protocol::kInvalidParams,
                        std::string("SetDelDtSup's ") + what +
                            " must be [year, month, day], texts of a date, not " + date.describe());
  };
  if (!date.isArray() || date.toArray().size() != 3) refuse();
  const auto& parts = date.toArray();
  if (datePiecesProblem(parts[1], parts[0], parts[2])) refuse();
  return {parts[0].toText(), parts[1].toText(), parts[2].toText()};
}

std::optional<store::LaterQuotesCheck> laterQuotesCheck(const std::vector<OleVariant>& params) {
  if (params.size() < 5) return std::nullopt;  // a client older than the check
  store::LaterQuotesCheck check{datePieces(params[3], "file's last date"), std::nullopt};
  const OleVariant& replace = params[4];
  if (replace.kind() == OleVariant::Kind::Bool) {
    if (replace.toBool()) return std::nullopt;  // whatever the store holds after the file
  } else {
    check.replaceUpTo = datePieces(replace, "date up to which later quotes may go");
  }
  return check;
}

}  // namespace

void OwedClosings::owe(Closing closing) {
  const std::lock_guard lock(mutex_);
  owed_.push_back(std::move(closing));
  any_.store(true, std::memory_order_release);
}

void OwedClosings::settle(store::IQuoteStore& store) noexcept {
  if (empty()) return;
  const std::lock_guard lock(mutex_);
  std::vector<Closing> left;
  for (Closing& closing : owed_) {
    try {
      store.endImport(closing.import, closing.outcome, closing.ended, closing.error);
      logLine("closed the import history row " + std::to_string(closing.import) + " as " +
              store::importOutcomeName(closing.outcome) + ", which could not be written when " +
              "its import ended");
    } catch (const std::exception& e) {
      logLine("the import history row " + std::to_string(closing.import) +
              " still cannot be closed: " + e.what());
      left.push_back(std::move(closing));
    } catch (...) {
      left.push_back(std::move(closing));
    }
  }
  owed_ = std::move(left);
  any_.store(!owed_.empty(), std::memory_order_release);
}

std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

RdmImpBovespaObject::RdmImpBovespaObject(std::unique_ptr<store::IQuoteStore> store,
                                         std::string client, Clock clock,
                                         std::shared_ptr<OwedClosings> owed)
    : store_(std::move(store)),
      client_(std::move(client)),
      clock_(std::move(clock)),
      owed_(owed ? std::move(owed) : std::make_shared<OwedClosings>()),
      maxOpenPacket_(protocol::kClientMaxFrameSize - kAnswerRoom) {}

RdmImpBovespaObject::~RdmImpBovespaObject() {
  try {
    endImport(store::ImportOutcome::Cutoff, "the connection closed while the import ran");
  } catch (const std::exception& e) {  // owed: the next call of any connection tries again
    logLine(std::string("the import history row could not be closed as cut off: ") + e.what());
  } catch (...) {
    logLine("the import history row could not be closed as cut off");
  }
  owed_->settle(*store_);
}

OleVariant RdmImpBovespaObject::attachAnswer() const {
  return VarArrayOf({OleVariant(protocol::kFeatureCheckedClearing),
                     OleVariant(protocol::kFeatureRefusesAfterFailedPacket)});
}

void RdmImpBovespaObject::endImport(store::ImportOutcome outcome, const std::string& error) {
  if (import_ == store::kNoImport) return;
  const store::ImportId import = import_;
  import_ = store::kNoImport;
  token_.clear();
  const std::string ended = clock_();
  try {
    store_->endImport(import, outcome, ended, error);
  } catch (const std::exception& e) {
    // The import has ended (its lease went with it); its row is closed as soon as it can be.
    // A completion that was not recorded is no completion: the client was told it failed.
    OwedClosings::Closing closing{import, outcome, ended, error};
    if (outcome == store::ImportOutcome::Completed) {
      closing.outcome = store::ImportOutcome::Failed;
      closing.error =
          std::string("the server could not record the import's completion: ") + e.what();
    }
    owed_->owe(std::move(closing));
    throw;
  }
}

bool RdmImpBovespaObject::tokenHolds(const OleVariant& token) {
  return import_ != store::kNoImport && !token_.empty() && token.kind() == OleVariant::Kind::Text &&
         token.toText() == token_ && store_->holdsLease(import_);
}

IServerObject::Outcome RdmImpBovespaObject::call(const std::string& method,
                                                 std::vector<OleVariant>& params) {
  // What an import that has ended still owes the history goes first.
  owed_->settle(*store_);
  if (method == protocol::kGetOpen) {
    expectArgumentCount(method, params, 0, "none");
    return getOpen();
  }
  if (method == protocol::kSetDelDtSup) {
    if (params.size() != 5)
      expectArgumentCount(method, params, 3,
                          "month, year, day; or those, the file's last date and whether later "
                          "quotes may be replaced");
    return setDelDtSup(params);
  }
  if (method == protocol::kSetDadosEtl) {
    if (params.size() != 2) expectArgumentCount(method, params, 1, "the change packet");
    return setDadosEtl(params[0], params.size() == 2 ? &params[1] : nullptr);
  }
  if (method == protocol::kSetHistorico) {
    if (params.size() != 4) expectArgumentCount(method, params, 3, "state, file name, error text");
    return setHistorico(params);
  }
  if (method == protocol::kGetHistorico) {
    expectArgumentCount(method, params, 1, "the number of rows");
    return getHistorico(params[0]);
  }
  if (method == protocol::kGetDtMax) {
    expectArgumentCount(method, params, 0, "none");
    return getDtMax();
  }
  throw ProtocolError(protocol::kMethodNotFound, std::string(protocol::kServerObjectName) +
                                                     " has no method \"" + method + "\"");
}

IServerObject::Outcome RdmImpBovespaObject::getOpen() {
  try {
    std::string packet;
    if (clearedFrom_)
      packet = store_->dataPacketFrom(clearedFrom_->year, clearedFrom_->month, clearedFrom_->day);
    else
      packet = dataset::DataPacketWriter(store::quoteFields()).finish();
    if (clearedFrom_ && packet.size() > maxOpenPacket_) {
      const std::string text = "the rows stored from " + clearedFrom_->day + "/" +
                               clearedFrom_->month + "/" + clearedFrom_->year +
                               " on make a packet of " + std::to_string(packet.size()) +
                               " bytes, over the " + std::to_string(maxOpenPacket_) +
                               " bytes an answer may carry to the client";
      return failed(protocol::kGetOpen, {text, refusal::kServerFailed, {text}});
    }
    return {MakeResultOk(OleVariant::packet(std::move(packet))), {}, {}};
  } catch (const std::exception& e) {
    return failed(protocol::kGetOpen, e);
  }
}

IServerObject::Outcome RdmImpBovespaObject::setDelDtSup(std::vector<OleVariant>& params) {
  const OleVariant& month = params[0];
  const OleVariant& year = params[1];
  const OleVariant& day = params[2];
  packetFailed_ = false;  // a clearing starts the packets of an import afresh
  if (Refusal refused = datePiecesProblem(month, year, day))
    return failed(protocol::kSetDelDtSup, refused, params);
  const std::optional<store::LaterQuotesCheck> check = laterQuotesCheck(params);
  bool opened = false;  // a row opened for this clearing alone ends with its refusal
  try {
    // A client that does not announce its imports still gets one history row per clearing.
    opened = import_ == store::kNoImport;
    if (opened) import_ = store_->startImport(clock_(), client_, "");
    const bool heldBefore = store_->holdsLease(import_);
    if (const std::optional<store::LeaseHolder> holder = store_->takeLease(import_, clock_())) {
      const Refusal refused = leaseRefusal(*holder);
      // An announced import is the client's to end (or to clear again, once the other has
      // finished).
      if (opened) endImport(store::ImportOutcome::Failed, refused.text);
      return failed(protocol::kSetDelDtSup, refused, params);
    }
    try {
      store_->deleteFrom(year.toText(), month.toText(), day.toText(), import_, check);
    } catch (const store::StoreError& e) {
      // Nothing was deleted: a lease this clearing took goes with it, so that no other import
      // waits while this one's client asks its user again.
      if (e.code() == refusal::kLaterQuotes && !heldBefore) store_->releaseLease(import_);
      throw;
    }
  } catch (const std::exception& e) {
    Outcome outcome = failed(protocol::kSetDelDtSup, e, params);
    if (opened && import_ != store::kNoImport) {
      try {
        endImport(store::ImportOutcome::Failed, e.what());
      } catch (const std::exception& closing) {
        logLine(std::string("the import history row could not be closed: ") + closing.what());
      }
    }
    return outcome;
  }
  clearedFrom_ = Date{year.toText(), month.toText(), day.toText()};
  // One token for the import's lease, from its first clearing to its end; a client of the
  // three arguments knows nothing of it (and its writes stand on its connection's lease).
  if (token_.empty()) token_ = newToken();
  if (params.size() < 5) return {MakeResultOk(), params, {}};
  return {MakeResultOk(OleVariant(token_)), params, {}};
}

// A change packet read and checked ahead of its call.
struct RdmImpBovespaObject::PacketAhead final : Ahead {
  dataset::FlatChangePacket packet;
  Refusal refused;        // set: the packet cannot be applied
  std::size_t bytes = 0;  // of its JSON
  std::size_t heldBytes() const noexcept override { return sizeof *this + packet.heldBytes(); }
};

std::size_t RdmImpBovespaObject::keptBytes() const noexcept {
  std::lock_guard lock(spareMutex_);
  return spare_ ? spare_->heldBytes() : 0;
}

void RdmImpBovespaObject::releaseKept() noexcept {
  std::optional<dataset::FlatChangePacket> gone;  // freed outside the lock
  std::lock_guard lock(spareMutex_);
  gone.swap(spare_);
}

std::unique_ptr<IServerObject::Ahead> RdmImpBovespaObject::prepare(
    const std::string& method, const std::vector<OleVariant>& params) noexcept {
  if (method != protocol::kSetDadosEtl || (params.size() != 1 && params.size() != 2) ||
      !params[0].isPacket())
    return nullptr;
  return readPacket(params[0]);
}

std::unique_ptr<RdmImpBovespaObject::PacketAhead> RdmImpBovespaObject::readPacket(
    const OleVariant& changePacket) noexcept {
  try {
    auto ahead = std::make_unique<PacketAhead>();
    {
      // The buffers of an earlier packet, if a call has handed them back.
      std::lock_guard lock(spareMutex_);
      if (spare_) ahead->packet = std::move(*spare_);
      spare_.reset();
    }
    const std::string& json = changePacket.packetJson();
    ahead->bytes = json.size();
    dataset::FlatChangePacket& packet = ahead->packet;
    try {
      packet.read(json);
    } catch (const std::exception& e) {
      ahead->refused = {e.what(), refusal::kPacketMalformed};
      return ahead;
    }
    const auto& expected = store::quoteFields();
    if (packet.fields() != expected)
      ahead->refused = {
          "the change packet's fields are not the quotes' fields (" + fieldsText(expected) +
              "); it has " +
              (packet.fields().empty() ? std::string("none") : fieldsText(packet.fields())),
          refusal::kPacketFields};
    else
      ahead->refused = changeDatesProblem(packet);
    return ahead;
  } catch (...) {
    return nullptr;  // the call reads it again, and reports what fails
  }
}

IServerObject::Outcome RdmImpBovespaObject::callPrepared(const std::string& method,
                                                         std::vector<OleVariant>& params,
                                                         std::unique_ptr<Ahead> ahead) {
  auto* packet = dynamic_cast<PacketAhead*>(ahead.get());
  if (!packet || method != protocol::kSetDadosEtl || (params.size() != 1 && params.size() != 2))
    return call(method, params);
  owed_->settle(*store_);
  return setDadosEtl(*packet, params.size() == 2 ? &params[1] : nullptr);
}

IServerObject::Outcome RdmImpBovespaObject::setDadosEtl(const OleVariant& changePacket,
                                                        const OleVariant* token) {
  if (!changePacket.isPacket())
    return failed(protocol::kSetDadosEtl,
                  {"the argument must be a change packet, not " + changePacket.describe(),
                   refusal::kPacketMalformed});
  const std::unique_ptr<PacketAhead> ahead = readPacket(changePacket);
  if (!ahead) throw std::bad_alloc();  // reading fails on nothing else
  return setDadosEtl(*ahead, token);
}

IServerObject::Outcome RdmImpBovespaObject::setDadosEtl(PacketAhead& ahead,
                                                        const OleVariant* token) {
  // Nothing after a failed packet of an import is stored: the rows of a later line would stand
  // without those of the lines before them. Packets outside an import stand each on its own.
  Outcome outcome = packetFailed_
                        ? failed(protocol::kSetDadosEtl,
                                 {"not applied: a change packet sent before it in this import "
                                  "failed",
                                  refusal::kEarlierPacketFailed})
                        : applyPacket(ahead, token);
  if (!outcome.failure.empty() && import_ != store::kNoImport) packetFailed_ = true;
  // The packet's buffers serve the next one, unless it was far larger than the module's.
  constexpr std::size_t kKeptPacketBytes = 4u << 20;
  if (ahead.bytes <= kKeptPacketBytes) {
    std::lock_guard lock(spareMutex_);
    spare_ = std::move(ahead.packet);
  }
  return outcome;
}

IServerObject::Outcome RdmImpBovespaObject::applyPacket(PacketAhead& ahead,
                                                        const OleVariant* token) {
  const char* kMethod = protocol::kSetDadosEtl;
  if (ahead.refused) return failed(kMethod, ahead.refused);
  try {
    // Read once, its values left where the reader put them, and applied from there.
    if (token) {
      if (!tokenHolds(*token))
        return failed(kMethod, fenceRefusal("the import token does not hold the store's lease "
                                            "(its import ended, or another import took the "
                                            "lease)"));
      store_->applyChanges(ahead.packet, import_);
    } else if (import_ != store::kNoImport && store_->holdsLease(import_)) {
      store_->applyChanges(ahead.packet, import_);  // a client older than the token
    } else {
      // A packet outside any import: it stands on its own, and only while no import runs,
      // holding the lease for its own transaction.
      if (const std::optional<store::LeaseHolder> holder =
              store_->takeLease(store::kNoImport, clock_()))
        return failed(kMethod,
                      fenceRefusal("the packet presents no import token, and another import "
                                   "holds the store's lease (client " +
                                   holder->client + ", file " + holder->fileName + ")"));
      struct LetGo {
        store::IQuoteStore& store;
        ~LetGo() {
          try {
            store.releaseLease(store::kNoImport);
          } catch (const std::exception& e) {
            logLine(std::string("the import lease could not be let go of: ") + e.what());
          }
        }
      } letGo{*store_};
      store_->applyChanges(ahead.packet, import_);
    }
  } catch (const std::exception& e) {
    return failed(kMethod, e);
  }
  return {MakeResultOk(), {}, {}};
}

IServerObject::Outcome RdmImpBovespaObject::setHistorico(const std::vector<OleVariant>& params) {
  const char* kMethod = protocol::kSetHistorico;
  const OleVariant& state = params[0];
  const OleVariant& fileName = params[1];
  const OleVariant& errorText = params[2];
  const bool stateKnown = state.kind() == OleVariant::Kind::Text &&
                          (state.toText() == "started" || closingOutcome(state.toText()));
  if (!stateKnown)
    return failed(kMethod, {"the state must be one of started, completed, stopped, failed; not " +
                                (state.kind() == OleVariant::Kind::Text
                                     ? "\"" + protocol::excerpt(state.toText()) + "\""
                                     : state.describe()),
                            refusal::kHistoryMalformed});
  using Named = std::pair<const OleVariant*, const char*>;
  for (const auto& [value, name] : {Named{&fileName, "file name"}, Named{&errorText, "error text"}})
    if (!value->isNull() && value->kind() != OleVariant::Kind::Text)
      return failed(kMethod,
                    {std::string("the ") + name + " must be a text, not " + value->describe(),
                     refusal::kHistoryMalformed});
  const OleVariant* token = params.size() == 4 ? &params[3] : nullptr;
  if (token && token->kind() != OleVariant::Kind::Text)
    return failed(kMethod, {"the import token must be a text, not " + token->describe(),
                            refusal::kHistoryMalformed});
  const std::string name = fileName.isNull() ? std::string() : fileName.toText();
  const std::string error = errorText.isNull() ? std::string() : cutShort(errorText.toText());
  packetFailed_ = false;  // the import starts or ends here
  try {
    if (state.toText() == "started") {
      if (Refusal refused = fileNameProblem(name)) return failed(kMethod, refused);
      endImport(store::ImportOutcome::Failed, "another import started before this one ended");
      import_ = store_->startImport(clock_(), client_, name);
    } else if (token && (import_ == store::kNoImport || token->toText() != token_)) {
      // Another import's token, or one of an import that is over: this connection's row, if
      // any, is not that import's to close.
      return failed(kMethod, fenceRefusal("the import token is not that of this connection's "
                                          "running import"));
    } else if (token && !store_->holdsLease(import_)) {
      // The import lost its lease before it ended: whatever its client says, it did not end
      // as one import.
      const Refusal refused = fenceRefusal(
          "the import lost the store's lease before it ended (its server's "
          "connection to the database broke)");
      endImport(store::ImportOutcome::Failed,
                "the import lost the store's lease before it ended; " + state.toText() +
                    (error.empty() ? std::string() : ": " + error));
      return failed(kMethod, refused);
    } else {
      // Nothing open (the run ended before its clearing): nothing to close.
      endImport(*closingOutcome(state.toText()), error);
    }
  } catch (const std::exception& e) {
    return failed(kMethod, e);
  }
  return {MakeResultOk(), {}, {}};
}

IServerObject::Outcome RdmImpBovespaObject::getHistorico(const OleVariant& limit) {
  if (limit.kind() != OleVariant::Kind::Int || limit.toInt() < 1 ||
      limit.toInt() > protocol::kMaxHistoryRows) {
    const std::string given =
        limit.kind() == OleVariant::Kind::Int ? std::to_string(limit.toInt()) : limit.describe();
    return failed(protocol::kGetHistorico,
                  {"the number of rows must be an integer from 1 to " +
                       std::to_string(protocol::kMaxHistoryRows) + ", not " + given,
                   refusal::kHistoryLimit,
                   {given, std::to_string(protocol::kMaxHistoryRows)}});
  }
  try {
    std::vector<OleVariant> rows;
    for (const auto& r : store_->importHistory(static_cast<int>(limit.toInt())))
      rows.push_back(
          VarArrayOf({OleVariant(static_cast<int64_t>(r.id)), r.started, textOrNull(r.ended),
                      r.client, r.fileName, shownDate(r.clearedFrom),
                      static_cast<int64_t>(r.rowsRemoved), static_cast<int64_t>(r.batches),
                      static_cast<int64_t>(r.inserted), static_cast<int64_t>(r.modified),
                      store::importOutcomeName(r.outcome), r.error, shownDate(r.incompleteFrom)}));
    return {MakeResultOk(OleVariant::array(std::move(rows))), {}, {}};
  } catch (const std::exception& e) {
    return failed(protocol::kGetHistorico, e);
  }
}

IServerObject::Outcome RdmImpBovespaObject::getDtMax() {
  try {
    const std::optional<store::QuoteDate> latest = store_->latestDate();
    if (!latest) return {MakeResultOk(), {}, {}};
    return {MakeResultOk(VarArrayOf({latest->year, latest->month, latest->day})), {}, {}};
  } catch (const std::exception& e) {
    return failed(protocol::kGetDtMax, e);
  }
}

ConnectionObjectFactory makeServerObjectFactory(std::string storeSpec, std::string table) {
  return [storeSpec = std::move(storeSpec), table = std::move(table),
          owed = std::make_shared<OwedClosings>()](
             const std::string& name, const std::string& client) -> std::unique_ptr<IServerObject> {
    if (name != protocol::kServerObjectName) return nullptr;
    return std::make_unique<RdmImpBovespaObject>(store::openQuoteStore(storeSpec, table), client,
                                                 utcNow, owed);
  };
}

}  // namespace imq::server
