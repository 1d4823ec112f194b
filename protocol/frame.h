#pragma once
// Frames of the wire protocol: a 4-byte big-endian length, then that many bytes of UTF-8 JSON.
// A length over the configured maximum is refused before any of its bytes are read.

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Cuts a byte stream into frame payloads, one at a time: bytes may arrive in any pieces, and
// once a frame is complete the decoder takes no more until that frame is taken. So what it
// holds is one payload, complete or in progress, and the buffer of one in progress grows with
// the bytes that came (an announced length reserves nothing): a peer must send what it
// announces to make the decoder hold it.
//
// With admission on (a receiver that holds a memory budget), the decoder stops after the
// header of a frame longer than a given size and takes none of its payload until admit(): the
// receiver finds the memory for it first, and the peer waits meanwhile. An admitted frame's
// buffer is allocated whole, once. A payload whose buffer cannot be allocated is read and
// dropped, and told by takeDropped(), so that the stream goes on and the request can be refused.
class FrameDecoder {
 public:
  explicit FrameDecoder(std::uint32_t maxFrameSize = kClientMaxFrameSize)
      : maxFrameSize_(maxFrameSize) {}

  // Takes bytes up to the end of the next complete frame and returns how many it took: all of
  // them unless a frame came complete before their end, none while a complete frame waits to
  // be taken. The caller feeds the rest after takeFrame(). Throws ProtocolError when a header
  // announces a frame over the maximum; the stream cannot be trusted afterwards.
  std::size_t feed(const char* data, std::size_t size);
  bool hasFrame() const { return ready_.has_value(); }
  // The complete payload; only when hasFrame(). Its capacity leaves kFramePadding bytes after
  // the end.
  std::string takeFrame();
  // True while part of a frame has arrived and the rest has not.
  bool midFrame() const { return headerFill_ > 0; }
  std::uint32_t maxFrameSize() const { return maxFrameSize_; }
  // Applies to the frames whose header has not come complete yet.
  void setMaxFrameSize(std::uint32_t bytes) { maxFrameSize_ = bytes; }
  // The heap bytes the decoder holds for payloads, complete or in progress.
  std::size_t heldBytes() const;

  // Frames over freeBelow bytes wait for admit() after their header (see above).
  void setAdmission(std::uint32_t freeBelow) {
    admission_ = true;
    freeBelow_ = freeBelow;
  }
  // The length a frame waiting for admission announced; nullopt when none waits.
  std::optional<std::uint32_t> awaitingAdmission() const {
    return waiting_ ? std::optional<std::uint32_t>(payloadSize_) : std::nullopt;
  }
  // Lets the frame waiting for admission in, with its whole buffer (or, when that cannot be
  // allocated, to be dropped).
  void admit();
  // The length of a frame that was read and dropped because its buffer could not be allocated;
  // taken once. While one waits to be taken the decoder takes no more bytes.
  std::optional<std::uint32_t> takeDropped();
  bool hasDropped() const { return droppedFrame_.has_value(); }

 private:
  void append(const char* data, std::size_t n);
  void startDropping();

  std::uint32_t maxFrameSize_;
  char header_[kFrameHeaderSize] = {};
  std::size_t headerFill_ = 0;  // header bytes of the frame in progress, 4 once complete
  std::string payload_;         // payload of the frame in progress
  std::size_t payloadSize_ = 0;
  std::optional<std::string> ready_;
  bool admission_ = false;
  std::uint32_t freeBelow_ = 0;
  bool waiting_ = false;     // a header came; its payload waits for admit()
  bool dropping_ = false;    // the payload in progress is read and dropped
  std::size_t dropped_ = 0;  // of its bytes so far
  std::optional<std::uint32_t> droppedFrame_;
};

}  // namespace imq::protocol
