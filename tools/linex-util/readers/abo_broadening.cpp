/*
 * Turns the van der Waals damping number of a line list into a line width gamma6. The sign and
 * size of the number choose its meaning, and a packed cross-section pair is split and put through
 * the ABO formula. The functions keep no state.
 */
#include "linex-util/readers/abo_broadening.h"

#include <cmath>
#include <numbers>

#include "linex-util/readers/atomic_mass.h"

namespace linex::util {

namespace {

constexpr double kBohrRadius = 5.29177210903e-11;     // m
constexpr double kBoltzmann = 1.380649e-23;           // J/K
constexpr double kAtomicMassUnit = 1.66053906660e-27;  // kg
constexpr double kTemperature = 10000.0;               // K
constexpr double kReferenceSpeed = 1.0e4;              // m/s
constexpr double kCubicCentimetresPerCubicMetre = 1.0e6;

}  // namespace

double abo_gamma6(double sigma, double alpha, double mass) {
  const double hydrogen = atomic_mass(1);
  const double reduced_mass = mass * hydrogen / (mass + hydrogen) * kAtomicMassUnit;
  const double mean_speed = std::sqrt(8.0 * kBoltzmann * kTemperature / (std::numbers::pi * reduced_mass));
  const double cross_section = sigma * kBohrRadius * kBohrRadius;  // m^2
  // The cross-section falls as speed to the power alpha while the collision rate gains one power
  // of speed, hence the exponent 1 - alpha.
  const double half_width = std::pow(4.0 / std::numbers::pi, alpha / 2.0) * std::tgamma((4.0 - alpha) / 2.0) *
                            kReferenceSpeed * cross_section *
                            std::pow(mean_speed / kReferenceSpeed, 1.0 - alpha);  // m^3 s^-1
  return 2.0 * half_width * kCubicCentimetresPerCubicMetre;
}

AboPair split_abo_pair(double packed) {
  const double sigma = std::floor(packed);
  // alpha is written with three decimals; the rounding drops what the subtraction adds below them.
  return {sigma, std::round((packed - sigma) * 1000.0) / 1000.0};
}

// The limit itself still counts as a factor: with abo_above 20, 20.0 gives nullopt and 20.5 is a
// pair. A NaN fails each comparison and gives nullopt too.
std::optional<double> van_der_waals_gamma6(double value, double mass, double abo_above) {
  if (value == 0.0) return 0.0;
  if (value < 0.0) return std::pow(10.0, value);
  if (value > abo_above) {
    const AboPair abo = split_abo_pair(value);
    return abo_gamma6(abo.sigma, abo.alpha, mass);
  }
  return std::nullopt;
}

}  // namespace linex::util
