#pragma once
// What the module's side and imq-server's side of the wire agree on beyond the frame and the
// message forms (docs/protocol.md): the server object's name, its remote methods and the limits
// both sides hold to. Client and server take them from here; neither spells them itself.

#include <cstddef>
#include <cstdint>

namespace imq::protocol {

// The server object a connection attaches to (the connection component's ServerName).
inline constexpr const char* kServerObjectName = "IMQ52800.rdmImpBovespa";

// Its remote methods. The first three are the module's own; the others came later, and an old
// server answers them with kMethodNotFound.
inline constexpr const char* kGetOpen = "GetOpen";
inline constexpr const char* kSetDelDtSup = "SetDelDtSup";
inline constexpr const char* kSetDadosEtl = "SetDadosEtl";
inline constexpr const char* kSetHistorico = "SetHistorico";
inline constexpr const char* kGetHistorico = "GetHistorico";
// The latest quote date the store holds; an old server answers kMethodNotFound.
inline constexpr const char* kGetDtMax = "GetDtMax";

// What a server announces in its answer to the attach: a list of these names (an older server
// answers true, and offers none of them). A client uses what is announced, and nothing else.
//
// SetDelDtSup takes two more arguments, the file's last date ([year, month, day]) and whether
// later quotes may be deleted (false, true, or [year, month, day]: only when the store ends on
// that date or before), and checks them under the lease in the deletion's transaction
// (refusal later-quotes); its success hands back the import's token, which every later write
// of the import presents (SetDadosEtl's second argument, the closing SetHistorico's fourth).
inline constexpr const char* kFeatureCheckedClearing = "checked-clearing";
// Once a change packet of an import failed, the server refuses every later one of that import
// unapplied (earlier-packet-failed): a client may send a packet before the one before it is
// answered.
inline constexpr const char* kFeatureRefusesAfterFailedPacket = "refuses-after-failed-packet";

// GetHistorico returns at most this many rows (and is asked for at least one).
inline constexpr std::int32_t kMaxHistoryRows = 1000;
// A file name in the history: its base name, at most this many bytes of UTF-8.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The largest magnitude of a price a quote row may hold: the file's checks refuse a price past
// it (quotes/conversions.h says why it is this one), and the server refuses it in a change
// packet, so what the wire stores is never more than what a file could.
inline constexpr double kMaxPrice = 1e298;

// The largest frame each side takes by default. A 1000-row change packet of a yearly file is
// at most about 0.1 MB: the server's bound is a wide margin and small enough to bound what one
// connection can make it hold (its --max-frame changes it); the client takes what any answer
// may carry.
inline constexpr std::uint32_t kServerMaxFrameSize = 16u << 20;
inline constexpr std::uint32_t kClientMaxFrameSize = 64u << 20;

}  // namespace imq::protocol
