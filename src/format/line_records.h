// The three line record layouts: IIIIIII (packed line list record, 16 bytes, no framing),
// CLINE (compact line record, 32-byte payload) and LINDAT (full line record, 224-byte payload).
// All little-endian at the offsets below; nothing is padded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/byte_order.h"

namespace linex {

// The species code ISPC of a packed line holds two things: the row k = |ISPC| div 10 of ISPTAB
// that gives the line's species, and the mark that selects the line for conversion, ISPC <= 0.
// Widened before the magnitude is taken, so -32768 gives row 3276.
constexpr std::int32_t ispc_species_row(std::int16_t ispc) {
  const std::int32_t v = ispc;
  return (v < 0 ? -v : v) / 10;
}
constexpr bool ispc_selected(std::int16_t ispc) { return ispc <= 0; }

// The ISPC of a line of species row `row` (0..3276), selected or not: -10k or +10k.
constexpr std::int16_t ispc_of(std::int32_t row, bool selected) {
  return static_cast<std::int16_t>(selected ? -10 * row : 10 * row);
}

// IIIIIII: one record of the line list file.
struct PackedLine {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kIwl = 0;    // int32, wavelength index
  static constexpr std::size_t kIspc = 4;   // int16, species code (<= 0 marks a line to convert)
  static constexpr std::size_t kIxen = 6;   // uint16, TABLOG index of the lower-level energy
  static constexpr std::size_t kIxgf = 8;   // uint16, TABLOG index of gf
  static constexpr std::size_t kIxd1 = 10;  // uint16, TABLOG indexes of the damping values
  static constexpr std::size_t kIxd2 = 12;
  static constexpr std::size_t kIxd3 = 14;

  std::int32_t iwl = 0;
  std::int16_t ispc = 0;
  std::uint16_t ixen = 0, ixgf = 0, ixd1 = 0, ixd2 = 0, ixd3 = 0;

  std::int32_t species_row() const { return ispc_species_row(ispc); }
  bool selected() const { return ispc_selected(ispc); }

  static PackedLine decode(const unsigned char* p) {
    PackedLine r;
    r.iwl = load_i32(p + kIwl);
    r.ispc = load_i16(p + kIspc);
    r.ixen = load_le16(p + kIxen);
    r.ixgf = load_le16(p + kIxgf);
    r.ixd1 = load_le16(p + kIxd1);
    r.ixd2 = load_le16(p + kIxd2);
    r.ixd3 = load_le16(p + kIxd3);
    return r;
  }
  void encode(unsigned char* p) const {
    store_i32(p + kIwl, iwl);
    store_i16(p + kIspc, ispc);
    store_le16(p + kIxen, ixen);
    store_le16(p + kIxgf, ixgf);
    store_le16(p + kIxd1, ixd1);
    store_le16(p + kIxd2, ixd2);
    store_le16(p + kIxd3, ixd3);
  }
};

// CLINE: the compact line record appended to unit 12.
struct CompactLine {
  static constexpr std::size_t kSize = 32;
  static constexpr std::size_t kKpos = 0;   // int32, grid position relative to IGRID0, 1-based
  static constexpr std::size_t kGfnu = 4;   // float32
  static constexpr std::size_t kIspx = 8;   // int32, species index, never 0
  static constexpr std::size_t kEnlo = 12;  // float32, cm^-1
  static constexpr std::size_t kD1nu = 16;  // float32
  static constexpr std::size_t kD2nu = 20;  // float32
  static constexpr std::size_t kD3nu = 24;  // float32
  static constexpr std::size_t kSpare = 28; // float32, always all bits zero

  std::int32_t kpos = 0;
  float gfnu = 0.0f;
  std::int32_t ispx = 0;
  float enlo = 0.0f;
  float d1nu = 0.0f, d2nu = 0.0f, d3nu = 0.0f;

  void encode(unsigned char* p) const {
    store_i32(p + kKpos, kpos);
    store_f32(p + kGfnu, gfnu);
    store_i32(p + kIspx, ispx);
    store_f32(p + kEnlo, enlo);
    store_f32(p + kD1nu, d1nu);
    store_f32(p + kD2nu, d2nu);
    store_f32(p + kD3nu, d3nu);
    store_le32(p + kSpare, 0);
  }
  static CompactLine decode(const unsigned char* p) {
    CompactLine c;
    c.kpos = load_i32(p + kKpos);
    c.gfnu = load_f32(p + kGfnu);
    c.ispx = load_i32(p + kIspx);
    c.enlo = load_f32(p + kEnlo);
    c.d1nu = load_f32(p + kD1nu);
    c.d2nu = load_f32(p + kD2nu);
    c.d3nu = load_f32(p + kD3nu);
    return c;
  }
};

// LINDAT: the full line record appended to unit 14, kept as one run-long 224-byte area. The
// constant parts are set once by prepare(); set_line() writes only the per-line fields, so the
// zero slots are never written after the area starts zero-filled.
class FullLineArea {
 public:
  static constexpr std::size_t kSize = 224;
  static constexpr std::size_t kWlout = 0;       // float64, nm (air or vacuum)
  static constexpr std::size_t kEnlod = 8;       // float64, cm^-1
  static constexpr std::size_t kEnupd = 16;      // float64, cm^-1
  static constexpr std::size_t kText64 = 24;     // 64 blanks
  static constexpr std::size_t kText64Size = 64;
  static constexpr std::size_t kWlvacd = 88;     // float64, nm
  static constexpr std::size_t kIspx = 112;      // int32
  static constexpr std::size_t kD1 = 116;        // float32
  static constexpr std::size_t kD2 = 120;        // float32
  static constexpr std::size_t kD3 = 124;        // float32
  static constexpr std::size_t kTag = 128;       // "K   "
  static constexpr std::size_t kLoggf = 156;     // float32
  static constexpr std::size_t kSpcode = 168;    // float32
  static constexpr std::size_t kEnlo = 172;      // float32, same bits as CLINE's ENLO
  static constexpr std::size_t kGf = 176;        // float32
  static_assert(kText64 + kText64Size == kWlvacd);

  struct Line {
    double wlout = 0.0, enlod = 0.0, enupd = 0.0, wlvacd = 0.0;
    std::int32_t ispx = 0;
    float d1 = 0.0f, d2 = 0.0f, d3 = 0.0f, loggf = 0.0f, spcode = 0.0f, enlo = 0.0f, gf = 0.0f;
  };

  // Sets TEXT64, TAG and the constant zero slots; called once before the scan.
  void prepare() {
    std::memset(bytes_.data() + kText64, ' ', kText64Size);
    static constexpr unsigned char kTagBytes[4] = {'K', ' ', ' ', ' '};
    std::memcpy(bytes_.data() + kTag, kTagBytes, sizeof kTagBytes);
    std::memset(bytes_.data() + 132, 0, 24);  // 4-byte slots 6 to 11
    std::memset(bytes_.data() + 160, 0, 8);   // 4-byte slots 13 and 14
  }

  void set_line(const Line& l) { store_fields(l, bytes_.data()); }

  // The whole record of line `l` into `out` (kSize bytes): the area's constant parts with the
  // line's fields in place. The area itself is not changed.
  void encode(const Line& l, unsigned char* out) const {
    std::memcpy(out, bytes_.data(), kSize);
    store_fields(l, out);
  }

  static Line decode(const unsigned char* p) {
    Line l;
    l.wlout = load_f64(p + kWlout);
    l.enlod = load_f64(p + kEnlod);
    l.enupd = load_f64(p + kEnupd);
    l.wlvacd = load_f64(p + kWlvacd);
    l.ispx = load_i32(p + kIspx);
    l.d1 = load_f32(p + kD1);
    l.d2 = load_f32(p + kD2);
    l.d3 = load_f32(p + kD3);
    l.loggf = load_f32(p + kLoggf);
    l.spcode = load_f32(p + kSpcode);
    l.enlo = load_f32(p + kEnlo);
    l.gf = load_f32(p + kGf);
    return l;
  }

  const unsigned char* bytes() const { return bytes_.data(); }

 private:
  static void store_fields(const Line& l, unsigned char* p) {
    store_f64(p + kWlout, l.wlout);
    store_f64(p + kEnlod, l.enlod);
    store_f64(p + kEnupd, l.enupd);
    store_f64(p + kWlvacd, l.wlvacd);
    store_i32(p + kIspx, l.ispx);
    store_f32(p + kD1, l.d1);
    store_f32(p + kD2, l.d2);
    store_f32(p + kD3, l.d3);
    store_f32(p + kLoggf, l.loggf);
    store_f32(p + kSpcode, l.spcode);
    store_f32(p + kEnlo, l.enlo);
    store_f32(p + kGf, l.gf);
  }

  std::array<unsigned char, kSize> bytes_{};
};

}  // namespace linex
