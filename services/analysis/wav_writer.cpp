/*
 * Builds a complete little-endian WAV file in a string. PCMWord turns a float sample into an
 * integer word, and EncodeWAV writes the 44-byte header followed by each word in width bytes.
 */
#include "services/analysis/wav_writer.h"

#include <algorithm>
#include <cmath>

namespace mt::analysis {
namespace {

void PutLE(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

}  // namespace

std::string EncodeWAV(int sample_rate, int bit_depth, int channels, std::span<const int32_t> words) {
  // Bytes per word, rounded up: 24 bits gives 3 and 8 bits gives 1.
  const int width = (bit_depth + 7) / 8;
  const uint64_t data = uint64_t(words.size()) * uint64_t(width);
  std::string out;
  out.reserve(44 + data + 1);
  out += "RIFF";
  // The RIFF size counts the pad byte but the data size does not; 3 words of 8 bits give data 3
  // and RIFF 40.
  PutLE(out, 36 + data + (data & 1), 4);
  out += "WAVEfmt ";
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);
  PutLE(out, uint64_t(channels), 2);
  PutLE(out, uint64_t(sample_rate), 4);
  PutLE(out, uint64_t(sample_rate) * uint64_t(channels) * uint64_t(width), 4);
  PutLE(out, uint64_t(channels * width), 2);
  PutLE(out, uint64_t(bit_depth), 2);
  out += "data";
  PutLE(out, data, 4);
  for (int32_t w : words) {
    if (width == 1) {
      out.push_back(char(uint8_t(w + 128)));
    } else {
      PutLE(out, uint64_t(uint32_t(w)), width);
    }
  }
  if (data & 1) out.push_back('\0');
  return out;
}

int32_t PCMWord(double v, int bit_depth) {
  const double c = std::clamp(v, -1.0, 1.0);
  return int32_t(std::trunc(c * (std::ldexp(1.0, bit_depth - 1) - 1)));
}

}  // namespace mt::analysis
