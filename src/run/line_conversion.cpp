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

void convert_line(const PackedLine& line, std::int32_t ispx, const ConversionConstants& run,
                  const Tablog& tablog, CompactLine& compact, FullLineArea::Line& full) {
  // Every narrowing to 32 bits below is deliberate and happens exactly where written; the files
  // are compared bit for bit.
  const double wl_vacuum = vacuum_nm_of_iwl(line.iwl);                         // nm
  const double wavenumber = kWavenumberNumerator / wl_vacuum;                  // cm^-1
  const double wl_out = run.ifvac == 0 ? vacair(wl_vacuum) : wl_vacuum;        // nm

  const float gf = tablog[line.ixgf];
  // log10(gf) in 64 bits rounded once to 32 bits; a pure function of the index, so tabulated.
  const float loggf = tablog.log10_of(line.ixgf);
  const float frequency = narrow_to_float(kLightSpeedNmPerS / wl_vacuum);  // Hz

  const float enlo = tablog[line.ixen];  // cm^-1
  const double enlod = static_cast<double>(enlo);
  const double enupd = wavenumber + enlod;

  const float d1 = tablog[line.ixd1];
  const float d2 = tablog[line.ixd2];
  const float d3 = tablog[line.ixd3];
  const float damping_denominator = kDampingFactor * frequency;

  const std::int32_t grid_index =
      to_int32(std::log(wl_out) / run.ratiolg + kRoundingOffset);
  const std::int32_t kpos = wrapping_add32(wrapping_sub32(grid_index, run.igrid0), 1);

  const float gf_scaled = gf * kGfFactor;

  compact.kpos = kpos;
  compact.gfnu = gf_scaled / frequency;
  compact.ispx = ispx;
  compact.enlo = enlo;
  compact.d1nu = d1 / damping_denominator;
  compact.d2nu = d2 / damping_denominator;
  compact.d3nu = d3 / damping_denominator;

  full.wlout = wl_out;
  full.enlod = enlod;
  full.enupd = enupd;
  full.wlvacd = wl_vacuum;
  full.ispx = ispx;
  full.d1 = d1;
  full.d2 = d2;
  full.d3 = d3;
  full.loggf = loggf;
  full.spcode = species_code(ispx);
  full.enlo = enlo;
  full.gf = gf;
}

}  // namespace linex
