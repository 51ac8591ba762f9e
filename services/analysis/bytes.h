// Integer reads from byte buffers, for the chunk and tag parsers. Callers
// check the length before each read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mt::analysis {

inline uint16_t LE16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LE32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t BE16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t BE24(const unsigned char* p) {
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
}
inline uint32_t BE32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// Four 7-bit groups, most significant first (ID3v2 sizes).
inline uint32_t Synchsafe32(const unsigned char* p) {
  return (uint32_t(p[0] & 0x7f) << 21) | (uint32_t(p[1] & 0x7f) << 14) | (uint32_t(p[2] & 0x7f) << 7) |
         uint32_t(p[3] & 0x7f);
}

}  // namespace mt::analysis
