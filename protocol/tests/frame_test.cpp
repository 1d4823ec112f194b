/*
 * Checks the frame format, a 4-byte big-endian length and then the payload, and the decoder that
 * cuts a byte stream back into payloads. The decoder tests share one pattern: feed() says how many
 * bytes it took, stops at a complete frame, and goes on after takeFrame(). Around that they pin
 * the size limit, how much memory is held while a frame arrives, and the admission step that makes
 * a large frame wait for admit().
 */
#include "protocol/frame.h"

#include <gtest/gtest.h>

namespace imq::protocol {
namespace {

TEST(Frame, HeaderIsBigEndianLength) {
  char header[4];
  putFrameHeader(header, 0x01020304u);
  EXPECT_EQ(std::string(header, 4), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(frameLength(header), 0x01020304u);
  // Bytes above 0x7F are negative where char is signed; a decoder that widened them without a cast
  // to unsigned would get a wrong length here.
  putFrameHeader(header, 0xFFFFFFFEu);
  EXPECT_EQ(frameLength(header), 0xFFFFFFFEu);
}

TEST(Frame, EncodedFrameCarriesPayload) {
  std::string frame = encodeFrame("{\"a\":1}");
  EXPECT_EQ(frame.size(), 4u + 7u);
  EXPECT_EQ(frameLength(frame.data()), 7u);
  EXPECT_EQ(framePayload(frame), "{\"a\":1}");
}

// Feeds the stream in pieces of chunk bytes and collects the payloads. The inner loop is needed
// because one piece may hold several frames and feed() stops after the first; without takeFrame()
// it would then take 0 bytes and the loop would not end.
std::vector<std::string> decodeInChunks(const std::string& stream, std::size_t chunk) {
  FrameDecoder decoder;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    std::string_view piece(stream.data() + at, std::min(chunk, stream.size() - at));
    while (!piece.empty()) {
      piece.remove_prefix(decoder.feed(piece.data(), piece.size()));
      if (decoder.hasFrame()) out.push_back(decoder.takeFrame());
    }
  }
  EXPECT_FALSE(decoder.midFrame());
  return out;
}

class FrameDecoderChunks : public ::testing::TestWithParam<std::size_t> {};

// The sizes are chosen around the 4-byte header: 1 and 3 split it, 4 ends exactly behind it, 5
// brings one payload byte along. 1 << 20 is more than the whole stream of 100025 bytes, so all
// four frames come in one piece. The empty frame must come out as a payload although no byte
// follows its header.
TEST_P(FrameDecoderChunks, SplitsStreamIntoPayloadsWhateverThePieces) {
  std::string big(100000, 'x');
  std::string stream =
      encodeFrame("first") + encodeFrame("") + encodeFrame(big) + encodeFrame("\xC3\xA7\xC2\xB0");
  auto frames = decodeInChunks(stream, GetParam());
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], "first");
  EXPECT_EQ(frames[1], "");
  EXPECT_EQ(frames[2], big);
  EXPECT_EQ(frames[3], "\xC3\xA7\xC2\xB0");
}

INSTANTIATE_TEST_SUITE_P(Pieces, FrameDecoderChunks, ::testing::Values(1, 3, 4, 5, 4096, 1 << 20));

TEST(FrameDecoder, PayloadLeavesRoomForTheParser) {
  FrameDecoder decoder;
  std::string frame = encodeFrame("{}");
  decoder.feed(frame.data(), frame.size());
  std::string payload = decoder.takeFrame();
  EXPECT_GE(payload.capacity(), payload.size() + kFramePadding);
}

// The three frames take 6, 7 and 4 bytes. The first feed() takes 6 of 17, the next 0, and once the
// frame is taken 7 of the remaining 11.
TEST(FrameDecoder, HoldsOneCompleteFrameAndTakesNoMoreUntilItIsTaken) {
  FrameDecoder decoder;
  const std::string first = encodeFrame("{}");
  const std::string stream = first + encodeFrame("[1]") + encodeFrame("");
  EXPECT_EQ(decoder.feed(stream.data(), stream.size()), first.size());
  EXPECT_TRUE(decoder.hasFrame());
  EXPECT_FALSE(decoder.midFrame());
  // However much more arrives, nothing is taken while the frame waits.
  EXPECT_EQ(decoder.feed(stream.data() + first.size(), stream.size() - first.size()), 0u);
  EXPECT_EQ(decoder.takeFrame(), "{}");
  EXPECT_EQ(decoder.feed(stream.data() + first.size(), stream.size() - first.size()), 7u);
  EXPECT_EQ(decoder.takeFrame(), "[1]");
}

// A header alone must not make the decoder allocate: a peer could announce 16 MiB and send nothing
// more.
TEST(FrameDecoder, HoldsWhatArrivedNotWhatTheHeaderAnnounces) {
  FrameDecoder decoder(16u << 20);
  char header[4];
  putFrameHeader(header, 16u << 20);
  decoder.feed(header, 4);
  const std::string some(1000, 'x');
  decoder.feed(some.data(), some.size());
  EXPECT_TRUE(decoder.midFrame());
  EXPECT_LT(decoder.heldBytes(), 4096u);
  // Growing by doubling up to the announced length, the payload ends up whole and padded.
  const std::string rest((16u << 20) - some.size(), 'y');
  for (std::size_t at = 0; at < rest.size(); at += 65536) {
    decoder.feed(rest.data() + at, std::min<std::size_t>(65536, rest.size() - at));
    // Doubling keeps the buffer within twice what has arrived. In the first round that is 1000 +
    // 65536 bytes, so at most 133072 and the padding.
    EXPECT_LE(decoder.heldBytes(), 2 * (some.size() + at + 65536) + kFramePadding);
  }
  ASSERT_TRUE(decoder.hasFrame());
  std::string payload = decoder.takeFrame();
  EXPECT_EQ(payload.size(), 16u << 20);
  EXPECT_GE(payload.capacity(), payload.size() + kFramePadding);
  EXPECT_EQ(payload.substr(0, 1000), some);
}

// Frames of up to 16 bytes pass freely; the one of 100000 is held back until admit(). The decoder
// takes its header, reports the length through awaitingAdmission() and takes no payload before
// that.
TEST(FrameDecoder, WithAdmissionALargeFrameWaitsAfterItsHeaderAndIsThenAllocatedWhole) {
  FrameDecoder decoder(1u << 20);
  decoder.setAdmission(16);
  const std::string small = encodeFrame(std::string(16, 's'));
  const std::string large = encodeFrame(std::string(100000, 'L'));
  const std::string stream = small + large + small;
  // A frame at the size taken freely goes through; the large one stops after its header.
  std::size_t at = decoder.feed(stream.data(), stream.size());
  EXPECT_EQ(at, small.size());
  EXPECT_EQ(decoder.takeFrame(), std::string(16, 's'));
  at += decoder.feed(stream.data() + at, stream.size() - at);
  // 20 bytes of the small frame and 4 of the large one's header.
  EXPECT_EQ(at, small.size() + kFrameHeaderSize);
  EXPECT_EQ(decoder.awaitingAdmission(), 100000u);
  EXPECT_TRUE(decoder.midFrame());
  EXPECT_EQ(decoder.feed(stream.data() + at, stream.size() - at), 0u);  // nothing until admitted
  EXPECT_LT(decoder.heldBytes(), 1000u);
  decoder.admit();
  EXPECT_EQ(decoder.awaitingAdmission(), std::nullopt);
  EXPECT_GE(decoder.heldBytes(), 100000u + kFramePadding);
  const std::size_t held = decoder.heldBytes();
  at += decoder.feed(stream.data() + at, 1000);
  EXPECT_EQ(decoder.heldBytes(), held);  // no growing: the buffer came whole
  at += decoder.feed(stream.data() + at, stream.size() - at);
  ASSERT_TRUE(decoder.hasFrame());
  EXPECT_EQ(decoder.takeFrame(), std::string(100000, 'L'));
  // Admission was for that one frame: the small one behind it passes again without asking.
  EXPECT_EQ(decoder.feed(stream.data() + at, stream.size() - at), small.size());
  EXPECT_TRUE(decoder.hasFrame());
  EXPECT_EQ(decoder.takeDropped(), std::nullopt);
}

TEST(FrameDecoder, ALowerMaximumAppliesFromTheNextHeader) {
  FrameDecoder decoder(64);
  const std::string small = encodeFrame(std::string(40, 'a'));
  decoder.feed(small.data(), 6);  // the header is in: this frame keeps the maximum of 64
  decoder.setMaxFrameSize(32);
  decoder.feed(small.data() + 6, small.size() - 6);
  EXPECT_EQ(decoder.takeFrame().size(), 40u);
  // The same 40-byte payload is now refused, as its header is read under the maximum of 32.
  EXPECT_THROW(decoder.feed(small.data(), small.size()), ProtocolError);
}

TEST(FrameDecoder, TakesAFrameOfExactlyTheMaximum) {
  FrameDecoder decoder(16);
  std::string frame = encodeFrame(std::string(16, 'y'));
  decoder.feed(frame.data(), frame.size());
  EXPECT_TRUE(decoder.hasFrame());
}

// 17 is the first length past the maximum, and the header alone must be enough to refuse it,
// before anything is stored for the payload.
TEST(FrameDecoder, RefusesAnOversizedLengthBeforeItsPayload) {
  FrameDecoder decoder(16);
  char header[4];
  putFrameHeader(header, 17);
  try {
    decoder.feed(header, 4);  // no payload byte has arrived
    FAIL() << "an oversized frame was taken";
  } catch (const ProtocolError& e) {
    EXPECT_EQ(e.code(), kInvalidRequest);
    EXPECT_STREQ(e.what(), "a frame of 17 bytes is over the maximum of 16 bytes");
  }
}

TEST(FrameDecoder, DefaultMaximumIs64MiB) {
  FrameDecoder decoder;
  EXPECT_EQ(decoder.maxFrameSize(), 64u * 1024 * 1024);
  char header[4];
  putFrameHeader(header, 64u * 1024 * 1024 + 1);
  EXPECT_THROW(decoder.feed(header, 4), ProtocolError);
  putFrameHeader(header, 0xFFFFFFFFu);
  // A fresh decoder, so that the result does not depend on the state the refusal left in the first
  // one.
  FrameDecoder other;
  EXPECT_THROW(other.feed(header, 4), ProtocolError);
}

// Code that handles a lost connection by catching EConnectionError thereby handles a bad frame
// too.
TEST(FrameDecoder, RefusedFrameIsAConnectionError) {
  FrameDecoder decoder(1);
  std::string frame = encodeFrame("ab");
  EXPECT_THROW(decoder.feed(frame.data(), frame.size()), EConnectionError);
}

}  // namespace
}  // namespace imq::protocol
