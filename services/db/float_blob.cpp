/*
 * Packs floats into little-endian bytes and back, shifting the bit pattern from std::bit_cast byte
 * by byte so the stored order does not depend on the host.
 */
#include "services/db/float_blob.h"

#include <bit>
#include <cstring>

namespace mt::db {

std::vector<uint8_t> EncodeFloat32s(std::span<const float> values) {
  std::vector<uint8_t> out(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t bits = std::bit_cast<uint32_t>(values[i]);
    // For example, 1.0f has bits 0x3F800000 and is stored as 00 00 80 3F.
    out[i * 4 + 0] = static_cast<uint8_t>(bits);
    out[i * 4 + 1] = static_cast<uint8_t>(bits >> 8);
    out[i * 4 + 2] = static_cast<uint8_t>(bits >> 16);
    out[i * 4 + 3] = static_cast<uint8_t>(bits >> 24);
  }
  return out;
}

std::vector<float> DecodeFloat32s(std::span<const uint8_t> blob) {
  std::vector<float> out(blob.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = blob.data() + i * 4;
    uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    out[i] = std::bit_cast<float>(bits);
  }
  return out;
}

}  // namespace mt::db
