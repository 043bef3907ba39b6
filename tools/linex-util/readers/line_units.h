// The units and media that line lists use, and their conversion to what the packed format
// holds: vacuum wavelengths in nm and energies in cm^-1.
#pragma once

#include <limits>
#include <optional>
#include <string_view>

namespace linex::util {

inline constexpr double kWavenumbersPerElectronvolt = 8065.543937;  // cm^-1 per eV

enum class WavelengthUnit { kNanometre, kAngstrom, kMicrometre, kWavenumber };

// "nm", "A", "um", "cm^-1" / "cm-1" (as in column labels); nullopt for anything else.
std::optional<WavelengthUnit> wavelength_unit(std::string_view text);

// `value` in `unit` as nm; a wavenumber (cm^-1) gives its vacuum wavelength. NaN-free only for
// positive values.
double to_nanometres(double value, WavelengthUnit unit);

// The vacuum wavelength of an air wavelength (both in nm), with the refractive index of air
// that VALD uses: s = 10^4 / lambda_air (in um^-1),
//   n = 1 + 8.336624212083e-5 + 2.408926869968e-2 / (130.1065924522 - s^2)
//         + 1.599740894897e-4 / (38.92568793293 - s^2),
// lambda_vac = n lambda_air.
double air_to_vacuum(double air_nm);

// Where a list said to be in air really is in air. Line lists give air wavelengths only inside
// a band and vacuum wavelengths outside it: VALD and the convention of most lists above 200 nm,
// NIST between 200 and 2000 nm.
struct AirBand {
  double low_nm = 0.0;
  double high_nm = 0.0;
};
inline constexpr AirBand kAirAbove200nm = {200.0, std::numeric_limits<double>::infinity()};
inline constexpr AirBand kAir200To2000nm = {200.0, 2000.0};

// The vacuum wavelength for a wavelength `nm` from a list labelled air with band `band`: air to
// vacuum inside the band (low < nm < high), unchanged outside.
double vacuum_from_air_list(double nm, const AirBand& band);

}  // namespace linex::util
