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

// GetHistorico returns at most this many rows (and is asked for at least one).
inline constexpr std::int32_t kMaxHistoryRows = 1000;
// A file name in the history: its base name, at most this many bytes of UTF-8.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The largest frame each side takes by default. A 1000-row change packet of a yearly file is
// at most about 0.1 MB: the server's bound is a wide margin and small enough to bound what one
// connection can make it hold (its --max-frame changes it); the client takes what any answer
// may carry.
inline constexpr std::uint32_t kServerMaxFrameSize = 16u << 20;
inline constexpr std::uint32_t kClientMaxFrameSize = 64u << 20;

}  // namespace imq::protocol
