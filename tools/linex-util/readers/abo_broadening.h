// Van der Waals broadening by neutral hydrogen from the collision cross-section of ABO theory:
// the cross-section sigma (in atomic units, a0^2) at a relative speed of 10^4 m/s, and the
// exponent alpha of its speed dependence, sigma(v) = sigma (v / 10^4 m/s)^-alpha.
#pragma once

#include <cstdint>
#include <optional>

namespace linex::util {

// The full width gamma6 per hydrogen atom at 10,000 K, in cm^3 s^-1, of a line of an atom of
// `mass` (atomic mass units) with cross-section `sigma` (a0^2) and exponent `alpha`:
//   gamma6 = 2 (4/pi)^(alpha/2) Gamma((4 - alpha)/2) v0 sigma (vbar/v0)^(1 - alpha),
// v0 = 10^4 m/s, vbar = sqrt(8 k T / (pi mu)) the mean relative speed at T, mu the reduced mass
// of the atom and hydrogen.
double abo_gamma6(double sigma, double alpha, double mass);

// VALD writes the pair as one positive number, sigma in the integer part and alpha in the
// fractional part (284.261: sigma 284, alpha 0.261).
struct AboPair {
  double sigma = 0.0;
  double alpha = 0.0;
};
AboPair split_abo_pair(double packed);

// What a line list's van der Waals damping value gives for a line of an atom of `mass` (atomic
// mass units): gamma6 per hydrogen atom at 10,000 K in cm^3 s^-1, 0 for none.
//   0: none;
//   negative: log10 gamma6;
//   above `abo_above`: the ABO pair sigma.alpha (split_abo_pair, abo_gamma6);
//   positive up to `abo_above`: a factor to Unsold's approximation (or a C6 constant), which
//     gives no gamma6 without the line's levels and the atom's ionisation energy: nullopt.
// VALD writes only the first three (abo_above 0); MOOG and Turbospectrum lists all four, with
// ABO pairs above 20.
inline constexpr double kAboAboveInVald = 0.0;
inline constexpr double kAboAboveInMoogAndTurbospectrum = 20.0;
std::optional<double> van_der_waals_gamma6(double value, double mass, double abo_above);

}  // namespace linex::util
