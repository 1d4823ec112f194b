#include "protocol/frame.h"

#include <algorithm>
#include <cstring>

namespace imq::protocol {

ProtocolError::~ProtocolError() = default;

void putFrameHeader(char* header, std::uint32_t size) {
  header[0] = static_cast<char>(size >> 24);
  header[1] = static_cast<char>(size >> 16);
  header[2] = static_cast<char>(size >> 8);
  header[3] = static_cast<char>(size);
}

std::uint32_t frameLength(const char* header) {
  auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

void checkFrameSize(std::uint64_t size, std::uint64_t maxFrameSize) {
  if (size > maxFrameSize)
    throw ProtocolError(kInvalidRequest, "a frame of " + std::to_string(size) +
                                             " bytes is over the maximum of " +
                                             std::to_string(maxFrameSize) + " bytes");
}

std::string encodeFrame(std::string_view payload) {
  checkFrameSize(payload.size(), UINT32_MAX);
  std::string frame(kFrameHeaderSize, '\0');
  putFrameHeader(frame.data(), static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

void FrameDecoder::feed(const char* data, std::size_t size) {
  for (;;) {
    if (headerFill_ < kFrameHeaderSize) {
      if (size == 0) return;
      std::size_t n = std::min(size, kFrameHeaderSize - headerFill_);
      std::memcpy(header_ + headerFill_, data, n);
      headerFill_ += n;
      data += n;
      size -= n;
      if (headerFill_ < kFrameHeaderSize) return;
      payloadSize_ = frameLength(header_);
      checkFrameSize(payloadSize_, maxFrameSize_);
      payload_.clear();
      payload_.reserve(payloadSize_ + kFramePadding);
    }
    std::size_t n = std::min(size, payloadSize_ - payload_.size());
    payload_.append(data, n);
    data += n;
    size -= n;
    if (payload_.size() == payloadSize_) {
      ready_.push_back(std::move(payload_));
      payload_ = std::string();
      headerFill_ = 0;
    }
    if (size == 0) return;
  }
}

std::string FrameDecoder::takeFrame() {
  std::string frame = std::move(ready_.front());
  ready_.pop_front();
  return frame;
}

}  // namespace imq::protocol
