// The frame of one record of a sequential record file: a 4-byte little-endian length word, the
// payload, and the same length word again. A negative leading length word marks a sub-record
// of a longer record (another sub-record follows; its magnitude is this sub-record's length).
//
// Pure functions over bytes in memory, shared by everything that reads or writes such files, so
// the framing is written down once. Inline: readers call them once per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/byte_order.h"

namespace linex {

// Size of one length word, in bytes.
inline constexpr std::size_t kLengthWordBytes = 4;

// Bytes a record with a payload of `payload` bytes occupies in the file.
constexpr std::uint64_t framed_size(std::uint64_t payload) { return payload + 2 * kLengthWordBytes; }

// A leading length word as the file holds it.
struct LengthWord {
  std::int32_t value = 0;  // as stored: signed, little-endian

  // The payload length of this (sub-)record in bytes: the magnitude of the stored value.
  std::uint64_t length() const {
    const std::int64_t v = value;
    return static_cast<std::uint64_t>(v < 0 ? -v : v);
  }
  // True when another sub-record follows this one.
  bool continued() const { return value < 0; }
};

inline LengthWord decode_length_word(const unsigned char* p) { return LengthWord{load_i32(p)}; }

// Stores the length word of a plain (not split) record of `payload` bytes, which must be below
// 2^31 bytes.
inline void encode_length_word(unsigned char* p, std::size_t payload) {
  store_i32(p, static_cast<std::int32_t>(payload));
}

// Writes both length words of a plain record of `payload` bytes around the payload that starts
// at frame + kLengthWordBytes; `frame` holds framed_size(payload) bytes. The payload bytes are
// not touched.
inline void encode_frame(unsigned char* frame, std::size_t payload) {
  encode_length_word(frame, payload);
  encode_length_word(frame + kLengthWordBytes + payload, payload);
}

// A plain record holding the `payload` bytes at `p`, framed by its two length words, as it goes
// into a file.
inline std::vector<unsigned char> framed_record(const unsigned char* p, std::size_t payload) {
  std::vector<unsigned char> record(static_cast<std::size_t>(framed_size(payload)));
  std::memcpy(record.data() + kLengthWordBytes, p, payload);
  encode_frame(record.data(), payload);
  return record;
}

// True when the trailing length word at `trailer` matches the leading one of a plain record.
inline bool trailer_matches(const unsigned char* trailer, LengthWord leading) {
  return load_i32(trailer) == leading.value;
}

}  // namespace linex
