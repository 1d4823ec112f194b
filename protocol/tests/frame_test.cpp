#include "protocol/frame.h"

#include <gtest/gtest.h>

namespace imq::protocol {
namespace {

TEST(Frame, HeaderIsBigEndianLength) {
  char header[4];
  putFrameHeader(header, 0x01020304u);
  EXPECT_EQ(std::string(header, 4), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(frameLength(header), 0x01020304u);
  putFrameHeader(header, 0xFFFFFFFEu);
  EXPECT_EQ(frameLength(header), 0xFFFFFFFEu);
}

TEST(Frame, EncodedFrameCarriesPayload) {
  std::string frame = encodeFrame("{\"a\":1}");
  EXPECT_EQ(frame.size(), 4u + 7u);
  EXPECT_EQ(frameLength(frame.data()), 7u);
  EXPECT_EQ(framePayload(frame), "{\"a\":1}");
}

std::vector<std::string> decodeInChunks(const std::string& stream, std::size_t chunk) {
  FrameDecoder decoder;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    decoder.feed(stream.data() + at, std::min(chunk, stream.size() - at));
    while (decoder.hasFrame()) out.push_back(decoder.takeFrame());
  }
  EXPECT_FALSE(decoder.midFrame());
  return out;
}

class FrameDecoderChunks : public ::testing::TestWithParam<std::size_t> {};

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

TEST(FrameDecoder, TakesAFrameOfExactlyTheMaximum) {
  FrameDecoder decoder(16);
  std::string frame = encodeFrame(std::string(16, 'y'));
  decoder.feed(frame.data(), frame.size());
  EXPECT_TRUE(decoder.hasFrame());
}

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
  FrameDecoder other;
  EXPECT_THROW(other.feed(header, 4), ProtocolError);
}

TEST(FrameDecoder, RefusedFrameIsAConnectionError) {
  FrameDecoder decoder(1);
  std::string frame = encodeFrame("ab");
  EXPECT_THROW(decoder.feed(frame.data(), frame.size()), EConnectionError);
}

}  // namespace
}  // namespace imq::protocol
