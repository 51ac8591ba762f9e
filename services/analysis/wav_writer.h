// Integer PCM WAV files (format code 1), built in memory; the caller
// chooses how the bytes reach the disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mt::analysis {

// A whole file: the RIFF header, "fmt " and "data" chunks. `words` are
// interleaved integer samples of `bit_depth` bits (8, 16, 24 or 32); 8-bit
// words are signed here and stored unsigned, as the format wants.
std::string EncodeWAV(int sample_rate, int bit_depth, int channels, std::span<const int32_t> words);

// One sample value in -1..1 as an integer word: clamped, multiplied by
// 2^(bits-1) - 1, the fraction cut toward zero.
int32_t PCMWord(double v, int bit_depth);

}  // namespace mt::analysis
