// The frame decoder on any byte stream, cut into pieces of any size: it either refuses an
// oversized header or hands out payloads that, framed again, give back the stream's start.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzzcheck.h"
#include "protocol/frame.h"

using namespace imq::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte sizes the pieces the stream arrives in, the second the maximum frame.
  const std::size_t piece = data[0] % 64 + 1;
  const std::uint32_t maxFrame = 1u << (data[1] % 21);
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);

  FrameDecoder decoder(maxFrame);
  std::string framedAgain;
  bool refused = false;
  try {
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::size_t n = std::min(piece, stream.size() - at);
      decoder.feed(stream.data() + at, n);
      while (decoder.hasFrame()) {
        std::string payload = decoder.takeFrame();
        FUZZ_CHECK(payload.size() <= maxFrame);
        FUZZ_CHECK(payload.capacity() >= payload.size() + kFramePadding);
        framedAgain += encodeFrame(payload);
      }
    }
  } catch (const ProtocolError&) {
    refused = true;
  }
  FUZZ_CHECK(framedAgain.size() <= stream.size());
  FUZZ_CHECK(stream.substr(0, framedAgain.size()) == framedAgain);
  if (!refused) {
    // Whatever was not handed out is the frame still in progress.
    FUZZ_CHECK(decoder.midFrame() == (framedAgain.size() < stream.size()));
  }
  return 0;
}
