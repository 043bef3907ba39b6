// Reading a line table of the NIST Atomic Spectra Database (its tab-delimited or CSV output).
//
// The first line names the columns. Used: obs_wl_vac / obs_wl_air / ritz_wl_vac / ritz_wl_air
// with their unit in brackets (nm, A, um), log_gf, Aki(s^-1) or Aki(10^8 s^-1), g_k,
// Ei(cm-1) or Ei(eV), and element and sp_num in output of several spectra; every other column
// is ignored. Values may be quoted and carry the marks [ ] ( ) ? + = ", which are dropped.
#pragma once

#include <optional>

#include "format/species.h"
#include "linex-util/pack/line_sink.h"
#include "linex-util/readers/line_source.h"

namespace linex::util {

struct NistOptions {
  // The species of a table of one spectrum (which has no element and sp_num columns).
  std::optional<Species> species;
};

// Hands every row of `source` to `sink`: the observed wavelength, else the Ritz one, vacuum
// from air between 200 and 2000 nm (where the table gives air wavelengths); log_gf, else
// gf = 1.4992e-16 lambda^2 g_k A_ki with the vacuum wavelength in Angstrom. Rows without a
// wavelength, a gf or Ei are left out. DataError naming the line and column of bad input.
void read_nist_lines(LineSource& source, const NistOptions& options, LineSink& sink);

}  // namespace linex::util
