// The frame decoder on any byte stream, cut into pieces of any size (up to a socket read of
// 64 KiB holding many frames): it either refuses an oversized header or hands out payloads
// that, framed again, give back the stream's start. It holds one frame at a time, and no more
// than about twice the bytes of it that arrived: a caller that never takes the frames (a peer
// that never reads its answers) leaves every byte after the first frame untaken.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzzcheck.h"
#include "protocol/frame.h"

using namespace imq::protocol;

namespace {

// What the decoder may hold for the frame in progress after bytes of it (its header
// included) have arrived: its buffer grows by doubling, plus the padding, plus a short
// string's own room.
std::size_t heldBound(std::size_t bytes) {
  return 2 * bytes + kFramePadding + 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first byte sizes the pieces the stream arrives in (its top bit: whole reads of 64 KiB),
  // the second the maximum frame, the third whether the frames are ever taken.
  const std::size_t piece = data[0] & 0x80 ? 65536 : data[0] % 64 + 1;
  const std::uint32_t maxFrame = 1u << (data[1] % 21);
  const bool taking = (data[2] & 1) == 0;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);

  FrameDecoder decoder(maxFrame);
  std::string framedAgain;
  std::size_t taken = 0;  // bytes of the stream the decoder took
  bool refused = false;
  try {
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      std::string_view read = stream.substr(at, std::min(piece, stream.size() - at));
      while (!read.empty()) {
        const std::size_t n = decoder.feed(read.data(), read.size());
        FUZZ_CHECK(n <= read.size());
        FUZZ_CHECK(n == read.size() || decoder.hasFrame());
        taken += n;
        read.remove_prefix(n);
        FUZZ_CHECK(decoder.heldBytes() <= heldBound(taken - framedAgain.size()));
        if (!decoder.hasFrame()) break;
        if (!taking) {
          // Nothing more goes in while the frame waits.
          FUZZ_CHECK(decoder.feed(read.data(), read.size()) == 0);
          break;
        }
        std::string payload = decoder.takeFrame();
        FUZZ_CHECK(payload.size() <= maxFrame);
        FUZZ_CHECK(payload.capacity() >= payload.size() + kFramePadding);
        framedAgain += encodeFrame(payload);
      }
    }
  } catch (const ProtocolError&) {
    refused = true;
  }
  FUZZ_CHECK(taken <= stream.size());
  FUZZ_CHECK(framedAgain.size() <= taken);
  FUZZ_CHECK(stream.substr(0, framedAgain.size()) == framedAgain);
  if (refused) return 0;
  if (taking) {
    // Whatever was not handed out is the frame still in progress.
    FUZZ_CHECK(taken == stream.size());
    FUZZ_CHECK(decoder.midFrame() == (framedAgain.size() < stream.size()));
  } else if (decoder.hasFrame()) {
    // The first frame and nothing after it.
    const std::string payload = decoder.takeFrame();
    FUZZ_CHECK(encodeFrame(payload) == stream.substr(0, taken));
  } else {
    FUZZ_CHECK(taken == stream.size());
  }
  return 0;
}
