#include "run/line_conversion.h"

#include <cmath>

#include "format/float_narrowing.h"
#include "format/iwl_scale.h"
#include "format/numeric.h"
#include "format/species.h"

namespace linex {

namespace {

constexpr double kWavenumberNumerator = 1.0e7;  // nm -> cm^-1
// Speed of light in nm/s as the 32-bit float nearest 2.99792458e17, widened: the run's ν values
// depend on this exact figure (299792462472282112).
constexpr double kLightSpeedNmPerS = static_cast<double>(2.99792458e17f);
constexpr float kDampingFactor = 12.5664f;  // 4π, 32-bit
constexpr float kGfFactor = 0.01502f;
constexpr double kRoundingOffset = 0.5;

static_assert(kLightSpeedNmPerS == 299792462472282112.0);

}  // namespace

void convert_lines(const PackedLine* lines, const std::int32_t* ispx, std::size_t n, const ConversionConstants& run,
                   const Tablog& tablog, CompactLine* compact, FullLineArea::Line* full) {
  // Every narrowing to 32 bits below is deliberate and happens exactly where written; the files
  // are compared bit for bit.
  double wl_vacuum[kConversionBatch];
  double wl_out[kConversionBatch];
  float frequency[kConversionBatch];
  std::int32_t grid_index[kConversionBatch];
  for (std::size_t k = 0; k < n; ++k) wl_vacuum[k] = vacuum_nm_of_iwl(lines[k].iwl);  // nm
  for (std::size_t k = 0; k < n; ++k) {
    wl_out[k] = run.ifvac == 0 ? vacair(wl_vacuum[k]) : wl_vacuum[k];                  // nm
    frequency[k] = narrow_to_float(kLightSpeedNmPerS / wl_vacuum[k]);                // Hz
  }
  for (std::size_t k = 0; k < n; ++k) grid_index[k] = to_int32(std::log(wl_out[k]) / run.ratiolg + kRoundingOffset);
  for (std::size_t k = 0; k < n; ++k) {
    const PackedLine& line = lines[k];
    const double wavenumber = kWavenumberNumerator / wl_vacuum[k];  // cm^-1
    const float gf = tablog[line.ixgf];
    const float loggf = tablog.log10_of(line.ixgf);
    const float enlo = tablog[line.ixen];  // cm^-1
    const double enlod = static_cast<double>(enlo);
    const double enupd = wavenumber + enlod;
    const float d1 = tablog[line.ixd1];
    const float d2 = tablog[line.ixd2];
    const float d3 = tablog[line.ixd3];
    const float damping_denominator = kDampingFactor * frequency[k];
    const std::int32_t kpos = wrapping_add32(wrapping_sub32(grid_index[k], run.igrid0), 1);
    const float gf_scaled = gf * kGfFactor;

    CompactLine& c = compact[k];
    c.kpos = kpos;
    c.gfnu = gf_scaled / frequency[k];
    c.ispx = ispx[k];
    c.enlo = enlo;
    c.d1nu = d1 / damping_denominator;
    c.d2nu = d2 / damping_denominator;
    c.d3nu = d3 / damping_denominator;

    FullLineArea::Line& f = full[k];
    f.wlout = wl_out[k];
    f.enlod = enlod;
    f.enupd = enupd;
    f.wlvacd = wl_vacuum[k];
    f.ispx = ispx[k];
    f.d1 = d1;
    f.d2 = d2;
    f.d3 = d3;
    f.loggf = loggf;
    f.spcode = species_code(ispx[k]);
    f.enlo = enlo;
    f.gf = gf;
  }
}

}  // namespace linex
