// RUNHEAD, the run header record of unit 93: its layout. Reading it from and writing it to a
// unit is files/run_header_io.h.
//
// The header is kept as its raw payload bytes: the fields this program does not interpret
// (including float fields that may hold signalling NaNs or subnormals) travel from the read to the
// rewrite without ever passing through a floating-point register. Only NLINES, NDELET and NELDLT
// are ever assigned.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/byte_order.h"

namespace linex {

class RunHeader {
 public:
  // Payload byte offsets.
  static constexpr std::size_t kNlines = 0;     // int32
  static constexpr std::size_t kLength = 4;     // int32
  static constexpr std::size_t kIfvac = 8;      // int32, 0 = air wavelengths
  static constexpr std::size_t kIfnlte = 12;    // int32
  static constexpr std::size_t kN19 = 16;       // int32
  static constexpr std::size_t kTurbv = 20;     // float32
  static constexpr std::size_t kDeckj = 24;     // 693 float32, one block
  static constexpr std::size_t kDeckjSize = 693 * 4;
  static constexpr std::size_t kIfpred = 2796;  // int32
  static constexpr std::size_t kWlbeg = 2800;   // float64, nm
  static constexpr std::size_t kWlend = 2808;   // float64, nm
  static constexpr std::size_t kResolu = 2816;  // float64
  static constexpr std::size_t kRatio = 2824;   // float64
  static constexpr std::size_t kRatiolg = 2832; // float64, natural-log grid step
  static constexpr std::size_t kCutoff = 2840;  // float32
  static constexpr std::size_t kLinout = 2844;  // int32
  static constexpr std::size_t kNdelet = 2848;  // int32, written form only
  static constexpr std::size_t kNeldlt = 2852;  // int32, written form only

  static constexpr std::size_t kReadSize = 2848;     // NLINES .. LINOUT
  static constexpr std::size_t kWrittenSize = 2856;  // NLINES .. NELDLT
  static_assert(kDeckj + kDeckjSize == kIfpred);
  static_assert(kLinout + 4 == kReadSize);
  static_assert(kNeldlt + 4 == kWrittenSize);

  std::int32_t nlines() const { return load_i32(bytes_.data() + kNlines); }
  void set_nlines(std::int32_t n) { store_i32(bytes_.data() + kNlines, n); }
  std::int32_t ifvac() const { return load_i32(bytes_.data() + kIfvac); }
  double wlbeg() const { return load_f64(bytes_.data() + kWlbeg); }
  double wlend() const { return load_f64(bytes_.data() + kWlend); }
  double ratiolg() const { return load_f64(bytes_.data() + kRatiolg); }

  // A header holding `read_form`, the first kReadSize bytes of a header record's payload.
  static RunHeader from_read_form(const unsigned char* read_form) {
    RunHeader h;
    std::memcpy(h.bytes_.data(), read_form, kReadSize);
    return h;
  }

  // The written form's payload bytes (kWrittenSize of them): the read form as it now stands,
  // then NDELET and NELDLT, both 0 (nothing in a run sets them, and a read never fills them).
  const unsigned char* bytes() const { return bytes_.data(); }

 private:
  std::array<unsigned char, kWrittenSize> bytes_{};
};

}  // namespace linex
