/*
 * Builds length-prefixed frames and cuts a received byte stream back into payloads. feed() fills
 * the header first, then the payload, and stops wherever the caller has to act: takeFrame() for a
 * complete payload, admit() for one held back after its header, takeDropped() for one discarded.
 * Until that call comes, feed() returns 0, so a caller looping on it must check these states.
 */
#include "protocol/frame.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace imq::protocol {

ProtocolError::~ProtocolError() = default;

void putFrameHeader(char* header, std::uint32_t size) {
  header[0] = static_cast<char>(size >> 24);
  header[1] = static_cast<char>(size >> 16);
  header[2] = static_cast<char>(size >> 8);
  header[3] = static_cast<char>(size);
}

std::uint32_t frameLength(const char* header) {
  // Goes through unsigned char because where char is signed, a byte such as 0x80 would sign-extend
  // and set the higher bits of the length.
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
  // Without this check the cast below would cut a longer size to its low 32 bits.
  checkFrameSize(payload.size(), UINT32_MAX);
  std::string frame(kFrameHeaderSize, '\0');
  putFrameHeader(frame.data(), static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  return frame;
}

std::size_t FrameDecoder::feed(const char* data, std::size_t size) {
  std::size_t taken = 0;
  while (taken < size && !ready_ && !waiting_ && !droppedFrame_) {
    if (headerFill_ < kFrameHeaderSize) {
      const std::size_t n = std::min(size - taken, kFrameHeaderSize - headerFill_);
      std::memcpy(header_ + headerFill_, data + taken, n);
      headerFill_ += n;
      taken += n;
      if (headerFill_ < kFrameHeaderSize) break;
      payloadSize_ = frameLength(header_);
      checkFrameSize(payloadSize_, maxFrameSize_);
      payload_ = std::string();
      if (admission_ && payloadSize_ > freeBelow_) {
        // headerFill_ stays at 4, so the first feed() after admit() goes straight to the payload.
        waiting_ = true;
        break;
      }
    }
    if (dropping_) {
      const std::size_t n = std::min(size - taken, payloadSize_ - dropped_);
      dropped_ += n;
      taken += n;
      if (dropped_ == payloadSize_) {
        droppedFrame_ = static_cast<std::uint32_t>(payloadSize_);
        dropping_ = false;
        headerFill_ = 0;
      }
      continue;
    }
    // For an empty payload n is 0, and the frame completes in the same pass as its header.
    const std::size_t n = std::min(size - taken, payloadSize_ - payload_.size());
    try {
      append(data + taken, n);
    } catch (const std::bad_alloc&) {
      // taken has not moved, so the dropping branch counts this piece.
      startDropping();
      continue;  // these bytes are dropped with the rest
    }
    taken += n;
    if (payload_.size() == payloadSize_) {
      if (payload_.capacity() < payloadSize_ + kFramePadding)
        payload_.reserve(payloadSize_ + kFramePadding);  // only for an empty payload
      ready_ = std::move(payload_);
      payload_ = std::string();
      headerFill_ = 0;
    }
  }
  return taken;
}

void FrameDecoder::append(const char* data, std::size_t n) {
  const std::size_t need = payload_.size() + n;
  if (need > payload_.capacity()) {
    // Doubling, so a large frame is copied a few times at most; the last step leaves the
    // padding the parser needs, so the complete payload is never copied again.
    std::size_t target = std::max(need, 2 * payload_.capacity());
    // With capacity 1000, need 1500 and a payload of 1800, doubling gives 2000, so the target
    // becomes 1864.
    if (need == payloadSize_ || target >= payloadSize_) target = payloadSize_ + kFramePadding;
    payload_.reserve(target);
  }
  payload_.append(data, n);
}

void FrameDecoder::startDropping() {
  // Bytes already stored count as dropped, so the skipping ends exactly at the next header.
  dropped_ = payload_.size();
  payload_ = std::string();
  dropping_ = true;
}

void FrameDecoder::admit() {
  if (!waiting_) return;
  waiting_ = false;
  try {
    payload_.reserve(payloadSize_ + kFramePadding);
  } catch (const std::bad_alloc&) {
    startDropping();
  }
}

std::optional<std::uint32_t> FrameDecoder::takeDropped() {
  std::optional<std::uint32_t> frame = droppedFrame_;
  droppedFrame_.reset();
  return frame;
}

std::string FrameDecoder::takeFrame() {
  std::string frame = std::move(*ready_);
  // A moved-from string still leaves the optional engaged, which would keep feed() blocked.
  ready_.reset();
  return frame;
}

std::size_t FrameDecoder::heldBytes() const {
  return payload_.capacity() + (ready_ ? ready_->capacity() : 0);
}

}  // namespace imq::protocol
