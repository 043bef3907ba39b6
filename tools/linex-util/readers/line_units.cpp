/*
 * Brings a listed wavelength to vacuum nm in two steps, unit first and medium second, because the
 * air band and the refractive index formula both work in nm.
 */
#include "linex-util/readers/line_units.h"

namespace linex::util {

std::optional<WavelengthUnit> wavelength_unit(std::string_view text) {
  if (text == "nm") return WavelengthUnit::kNanometre;
  if (text == "A") return WavelengthUnit::kAngstrom;
  if (text == "um") return WavelengthUnit::kMicrometre;
  if (text == "cm^-1" || text == "cm-1") return WavelengthUnit::kWavenumber;
  return std::nullopt;
}

double to_nanometres(double value, WavelengthUnit unit) {
  switch (unit) {
    case WavelengthUnit::kNanometre:
      return value;
    case WavelengthUnit::kAngstrom:
      return value / 10.0;
    case WavelengthUnit::kMicrometre:
      return value * 1000.0;
    case WavelengthUnit::kWavenumber:
      // 1 cm is 1e7 nm, so 20000 cm^-1 gives 500 nm.
      return 1.0e7 / value;
  }
  return value;
}

double air_to_vacuum(double air_nm) {
  const double s = 1.0e3 / air_nm;  // um^-1
  const double s2 = s * s;
  // For 500 nm in air, s2 is 4 and n about 1.000279, which gives 500.1395 nm.
  const double n = 1.0 + 0.00008336624212083 + 0.02408926869968 / (130.1065924522 - s2) +
                   0.0001599740894897 / (38.92568793293 - s2);
  return n * air_nm;
}

double vacuum_from_air_list(double nm, const AirBand& band) {
  // Exactly 200 nm stays unchanged.
  return nm > band.low_nm && nm < band.high_nm ? air_to_vacuum(nm) : nm;
}

}  // namespace linex::util
