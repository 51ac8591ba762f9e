// Packed float lists: n little-endian IEEE 754 single-precision values in
// 4·n bytes, no header. Embeddings and waveform envelopes use this form.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mt::db {

std::vector<uint8_t> EncodeFloat32s(std::span<const float> values);
// One value per whole 4 bytes; a shorter remainder is ignored.
std::vector<float> DecodeFloat32s(std::span<const uint8_t> blob);

}  // namespace mt::db
