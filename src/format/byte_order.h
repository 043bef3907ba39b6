// Little-endian loads and stores at explicit byte offsets.
//
// Every file of the pipeline is little-endian and unpadded; records are serialised field by
// field through these helpers, never by copying structs, so the layout does not depend on the
// compiler's padding or on the host's byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace linex {

inline std::uint16_t load_le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t load_le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t load_le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(load_le32(p)) |
         (static_cast<std::uint64_t>(load_le32(p + 4)) << 32);
}

inline void store_le16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void store_le32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline void store_le64(unsigned char* p, std::uint64_t v) {
  store_le32(p, static_cast<std::uint32_t>(v));
  store_le32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline std::int16_t load_i16(const unsigned char* p) { return std::bit_cast<std::int16_t>(load_le16(p)); }
inline std::int32_t load_i32(const unsigned char* p) { return std::bit_cast<std::int32_t>(load_le32(p)); }
inline float load_f32(const unsigned char* p) { return std::bit_cast<float>(load_le32(p)); }
inline double load_f64(const unsigned char* p) { return std::bit_cast<double>(load_le64(p)); }

inline void store_i16(unsigned char* p, std::int16_t v) { store_le16(p, std::bit_cast<std::uint16_t>(v)); }
inline void store_i32(unsigned char* p, std::int32_t v) { store_le32(p, std::bit_cast<std::uint32_t>(v)); }
inline void store_f32(unsigned char* p, float v) { store_le32(p, std::bit_cast<std::uint32_t>(v)); }
inline void store_f64(unsigned char* p, double v) { store_le64(p, std::bit_cast<std::uint64_t>(v)); }

}  // namespace linex
