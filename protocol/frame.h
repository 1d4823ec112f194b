#pragma once
// Frames of the wire protocol: a 4-byte big-endian length, then that many bytes of UTF-8 JSON.
// A length over the configured maximum is refused before any of its bytes are read.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "protocol/protocolerror.h"
#include "protocol/rdmcontract.h"

namespace imq::protocol {

inline constexpr std::size_t kFrameHeaderSize = 4;
// Bytes kept free after a received payload, so the JSON reader can parse it in place.
inline constexpr std::size_t kFramePadding = 64;

void putFrameHeader(char* header, std::uint32_t payloadSize);
std::uint32_t frameLength(const char* header);
// Throws ProtocolError (kInvalidRequest) when a payload of size bytes is over maxFrameSize.
void checkFrameSize(std::uint64_t size, std::uint64_t maxFrameSize);

// The frame of one payload: header and payload.
std::string encodeFrame(std::string_view payload);
// The payload of a frame built by encodeFrame or by the message encoders.
inline std::string_view framePayload(std::string_view frame) {
  return frame.substr(kFrameHeaderSize);
}

// Cuts a byte stream into frame payloads. Bytes may arrive in any pieces; complete payloads
// queue up in arrival order.
class FrameDecoder {
 public:
  explicit FrameDecoder(std::uint32_t maxFrameSize = kClientMaxFrameSize)
      : maxFrameSize_(maxFrameSize) {}

  // Takes every byte. Throws ProtocolError when a header announces an oversized frame; the
  // stream cannot be trusted afterwards.
  void feed(const char* data, std::size_t size);
  bool hasFrame() const { return !ready_.empty(); }
  // The oldest complete payload. Its capacity leaves kFramePadding bytes after the end.
  std::string takeFrame();
  // True while part of a frame has arrived and the rest has not.
  bool midFrame() const { return headerFill_ > 0; }
  std::uint32_t maxFrameSize() const { return maxFrameSize_; }

 private:
  std::uint32_t maxFrameSize_;
  char header_[kFrameHeaderSize] = {};
  std::size_t headerFill_ = 0;  // header bytes of the frame in progress, 4 once complete
  std::string payload_;         // payload of the frame in progress
  std::size_t payloadSize_ = 0;
  std::deque<std::string> ready_;
};

}  // namespace imq::protocol
