// Units and media of line lists, and the van der Waals damping of ABO theory.
#include "linex-util/readers/line_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "format/value_tables.h"
#include "linex-util/readers/abo_broadening.h"
#include "linex-util/readers/atomic_mass.h"

namespace linex::util {
namespace {

// VALD's refractive index of air, evaluated independently; and within 2e-8 of the inverse of
// the Edlen formula the run uses for its air wavelengths.
TEST(LineUnitsTest, AirToVacuum) {
  struct Case {
    double air_nm;
    double vacuum_nm;
  };
  const Case cases[] = {
      {200.5, 200.56489580172342},
      {500.0, 500.139484863807},
      {656.2797, 656.4609979193333},  // H alpha
      {10000.0, 10002.726415149613},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(air_to_vacuum(c.air_nm), c.vacuum_nm, c.vacuum_nm * 1e-15) << c.air_nm;
    EXPECT_NEAR(vacair(air_to_vacuum(c.air_nm)), c.air_nm, c.air_nm * 2e-8) << c.air_nm;
  }
}

TEST(LineUnitsTest, AirOnlyInsideTheBand) {
  EXPECT_EQ(vacuum_from_air_list(199.99, kAirAbove200nm), 199.99);
  EXPECT_EQ(vacuum_from_air_list(200.5, kAirAbove200nm), air_to_vacuum(200.5));
  EXPECT_EQ(vacuum_from_air_list(5000.0, kAirAbove200nm), air_to_vacuum(5000.0));
  EXPECT_EQ(vacuum_from_air_list(199.99, kAir200To2000nm), 199.99);
  EXPECT_EQ(vacuum_from_air_list(1999.0, kAir200To2000nm), air_to_vacuum(1999.0));
  EXPECT_EQ(vacuum_from_air_list(2000.01, kAir200To2000nm), 2000.01);
}

TEST(LineUnitsTest, WavelengthUnits) {
  EXPECT_EQ(to_nanometres(6562.8, *wavelength_unit("A")), 656.28);
  EXPECT_EQ(to_nanometres(656.28, *wavelength_unit("nm")), 656.28);
  EXPECT_EQ(to_nanometres(1.5, *wavelength_unit("um")), 1500.0);
  EXPECT_EQ(to_nanometres(20000.0, *wavelength_unit("cm^-1")), 500.0);
  EXPECT_EQ(to_nanometres(20000.0, *wavelength_unit("cm-1")), 500.0);
  EXPECT_FALSE(wavelength_unit("mu"));
  EXPECT_FALSE(wavelength_unit("AA"));
}

// gamma6 from an ABO pair: pinned values computed independently, and for alpha = 0 the closed
// form 2 sigma vbar (the cross-section does not depend on the speed).
TEST(AboBroadeningTest, Gamma6PerHydrogenAtom) {
  EXPECT_NEAR(abo_gamma6(284.0, 0.261, atomic_mass(22)), 2.0709601800521756e-08, 1e-20);  // Ti I
  EXPECT_NEAR(abo_gamma6(237.0, 0.247, atomic_mass(20)), 1.7412729252010164e-08, 1e-20);  // Ca I
  const double a0 = 5.29177210903e-9;                                                    // cm
  const double mu = 55.845 * 1.008 / (55.845 + 1.008) * 1.66053906660e-27;               // kg
  const double vbar = std::sqrt(8.0 * 1.380649e-23 * 1.0e4 / (std::numbers::pi * mu)) * 100.0;       // cm/s
  EXPECT_NEAR(abo_gamma6(300.0, 0.0, atomic_mass(26)), 2.0 * 300.0 * a0 * a0 * vbar, 1e-20);
}

TEST(AboBroadeningTest, SplitsValdsPackedPair) {
  const AboPair p = split_abo_pair(284.261);
  EXPECT_EQ(p.sigma, 284.0);
  EXPECT_EQ(p.alpha, 0.261);
  EXPECT_EQ(split_abo_pair(1000.0).alpha, 0.0);
}

}  // namespace
}  // namespace linex::util
