#include "apps/server/core/rdmimpbovespaobject.h"

#include <chrono>
#include <ctime>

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

}  // namespace

std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

RdmImpBovespaObject::RdmImpBovespaObject(std::unique_ptr<store::IQuoteStore> store,
                                         std::string client, Clock clock)
    : store_(std::move(store)),
      client_(std::move(client)),
      clock_(std::move(clock)),
      maxOpenPacket_(protocol::kClientMaxFrameSize - kAnswerRoom) {}

RdmImpBovespaObject::~RdmImpBovespaObject() {
  try {
    endImport(store::ImportOutcome::Cutoff, "the connection closed while the import ran");
  } catch (const std::exception& e) {  // the row stays "running", which says as much
    logLine(std::string("the import history row could not be closed as cut off: ") + e.what());
  } catch (...) {
    logLine("the import history row could not be closed as cut off");
  }
}

void RdmImpBovespaObject::endImport(store::ImportOutcome outcome, const std::string& error) {
  if (import_ == store::kNoImport) return;
  const store::ImportId import = import_;
  import_ = store::kNoImport;
  store_->endImport(import, outcome, clock_(), error);
}

IServerObject::Outcome RdmImpBovespaObject::call(const std::string& method,
                                                 std::vector<OleVariant>& params) {
  if (method == protocol::kGetOpen) {
    expectArgumentCount(method, params, 0, "none");
    return getOpen();
  }
  if (method == protocol::kSetDelDtSup) {
    expectArgumentCount(method, params, 3, "month, year, day");
    return setDelDtSup(params);
  }
  if (method == protocol::kSetDadosEtl) {
    expectArgumentCount(method, params, 1, "the change packet");
    return setDadosEtl(params[0]);
  }
  if (method == protocol::kSetHistorico) {
    expectArgumentCount(method, params, 3, "state, file name, error text");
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
  try {
    // A client that does not announce its imports still gets one history row per clearing.
    const bool opened = import_ == store::kNoImport;
    if (opened) import_ = store_->startImport(clock_(), client_, "");
    if (const std::optional<store::LeaseHolder> holder = store_->takeLease(import_, clock_())) {
      const Refusal refused = leaseRefusal(*holder);
      // A row opened for this clearing alone ends with it; an announced import is the client's
      // to end (or to clear again, once the other has finished).
      if (opened) endImport(store::ImportOutcome::Failed, refused.text);
      return failed(protocol::kSetDelDtSup, refused, params);
    }
    store_->deleteFrom(year.toText(), month.toText(), day.toText(), import_);
  } catch (const std::exception& e) {
    return failed(protocol::kSetDelDtSup, e, params);
  }
  clearedFrom_ = Date{year.toText(), month.toText(), day.toText()};
  return {MakeResultOk(), params, {}};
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
  if (method != protocol::kSetDadosEtl || params.size() != 1 || !params[0].isPacket())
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
  if (!packet || method != protocol::kSetDadosEtl || params.size() != 1)
    return call(method, params);
  return setDadosEtl(*packet);
}

IServerObject::Outcome RdmImpBovespaObject::setDadosEtl(const OleVariant& changePacket) {
  if (!changePacket.isPacket())
    return failed(protocol::kSetDadosEtl,
                  {"the argument must be a change packet, not " + changePacket.describe(),
                   refusal::kPacketMalformed});
  const std::unique_ptr<PacketAhead> ahead = readPacket(changePacket);
  if (!ahead) throw std::bad_alloc();  // reading fails on nothing else
  return setDadosEtl(*ahead);
}

IServerObject::Outcome RdmImpBovespaObject::setDadosEtl(PacketAhead& ahead) {
  // Nothing after a failed packet of an import is stored: the rows of a later line would stand
  // without those of the lines before them. Packets outside an import stand each on its own.
  Outcome outcome = packetFailed_
                        ? failed(protocol::kSetDadosEtl,
                                 {"not applied: a change packet sent before it in this import "
                                  "failed",
                                  refusal::kEarlierPacketFailed})
                        : applyPacket(ahead);
  if (!outcome.failure.empty() && import_ != store::kNoImport) packetFailed_ = true;
  // The packet's buffers serve the next one, unless it was far larger than the module's.
  constexpr std::size_t kKeptPacketBytes = 4u << 20;
  if (ahead.bytes <= kKeptPacketBytes) {
    std::lock_guard lock(spareMutex_);
    spare_ = std::move(ahead.packet);
  }
  return outcome;
}

IServerObject::Outcome RdmImpBovespaObject::applyPacket(PacketAhead& ahead) {
  const char* kMethod = protocol::kSetDadosEtl;
  if (ahead.refused) return failed(kMethod, ahead.refused);
  try {
    // Read once, its values left where the reader put them, and applied from there.
    store_->applyChanges(ahead.packet, import_);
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
  const std::string name = fileName.isNull() ? std::string() : fileName.toText();
  const std::string error = errorText.isNull() ? std::string() : cutShort(errorText.toText());
  packetFailed_ = false;  // the import starts or ends here
  try {
    if (state.toText() == "started") {
      if (Refusal refused = fileNameProblem(name)) return failed(kMethod, refused);
      endImport(store::ImportOutcome::Failed, "another import started before this one ended");
      import_ = store_->startImport(clock_(), client_, name);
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
  return [storeSpec = std::move(storeSpec), table = std::move(table)](
             const std::string& name, const std::string& client) -> std::unique_ptr<IServerObject> {
    if (name != protocol::kServerObjectName) return nullptr;
    return std::make_unique<RdmImpBovespaObject>(store::openQuoteStore(storeSpec, table), client);
  };
}

}  // namespace imq::server
