// Reading a line table of the NIST Atomic Spectra Database (its tab-delimited or CSV output).
//
// The first line names the columns. Used: obs_wl_vac / obs_wl_air / ritz_wl_vac / ritz_wl_air
// with their unit in brackets (nm, A, um) and their uncertainties unc_obs_wl and unc_ritz_wl,
// log_gf, Aki(s^-1) or Aki(10^8 s^-1), g_k, Ei(cm-1) or Ei(eV), Ek(cm-1) or Ek(eV) (for the air
// seam), element and sp_num in output of several spectra, and conf_i, term_i, J_i, conf_k,
// term_k, J_k and g_i (for the rows of whole multiplets); every other column is ignored. Values may be quoted and carry the marks
// [ ] ( ) ? + = ", which are dropped.
#pragma once

#include <optional>
#include <string_view>

#include "format/species.h"
#include "linex-util/readers/line_sink.h"
#include "linex-util/readers/line_source.h"

namespace linex::util {

struct NistOptions {
  // The species of a table of one spectrum (which has no element and sp_num columns).
  std::optional<Species> species;
  // Packs the rows that stand for a whole multiplet beside their components too
  // (multiplet_totals.h).
  bool keep_multiplet_totals = false;
};

// Hands every row of `source` to `sink`: the observed wavelength, else the Ritz one (where a row
// gives both with uncertainties, unc_obs_wl and unc_ritz_wl, the one with the smaller), vacuum
// from air where the table gives air wavelengths, from 200 to 2000 nm of vacuum wavelength (its
// seams read as air_seam.h says, with Ek - Ei as the levels); log_gf, else
// gf = 1.4992e-16 lambda^2 g_k A_ki with the vacuum wavelength in Angstrom. Rows without a
// wavelength, a gf or Ei are left out. DataError naming the line and column of bad input (a g_k
// that is not positive and a negative A_ki among it). A row without J on either side (J_i, J_k)
// that stands for a multiplet whose components the table holds is left out, unless
// keep_multiplet_totals (multiplet_totals.h); the notes count the wavelengths taken from each
// column and the multiplet totals kept.
void read_nist_lines(LineSource& source, const NistOptions& options, LineSink& sink);

// Whether `line` (trimmed), an input's first non-blank line, names NIST's wavelength columns
// (obs_wl_..., ritz_wl_...).
bool shows_nist_table(std::string_view line);

}  // namespace linex::util
