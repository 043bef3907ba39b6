// Reading a VALD3 extract: "extract stellar" or "extract all", in the short layout (one line per
// transition) or the long one (four lines: the data, the lower and upper level, the reference).
//
// An extract may start with a WARNING line (VALD cut it to a maximum number of lines); an
// extract stellar then has a line with the wavelength region, the number of lines selected and
// processed and the microturbulence (five numbers, with or without their labels). One or two
// header lines follow, the second naming the columns with their units and medium (WL_air(A),
// E_low(eV), ...). After the lines come the closing sections, none of them line data: in an
// extract stellar the model atmosphere (one quoted name and a comma) and the abundances (quoted
// 'El:value' fields, up to six a line, the last field 'END'); in extracts with scaled oscillator
// strengths a remark starting with '*'; then " References:" and the numbered references.
#pragma once

#include <string_view>

#include "linex-util/readers/line_sink.h"
#include "linex-util/readers/line_source.h"

namespace linex::util {

// Hands every transition of `source` to `sink`. Wavelengths become vacuum nm: air wavelengths by
// VALD's own refractive index of air from 200 nm of vacuum wavelength on (VALD gives vacuum
// values below, even in an air extract; the overlap just below 200 nm is read as air_seam.h
// says). Energies become cm^-1 (1 eV = 8065.543937 cm^-1). Damping: Rad. is log10 of the
// radiative gamma, Stark of gamma4 per electron, a negative Waals of gamma6 per hydrogen atom; 0
// is none; a positive Waals is an ABO pair, converted to gamma6 at 10,000 K. The placeholder
// Stark (2.000) and Waals (3.000) values of H I lines become none. Molecules are left out.
// DataError naming the line and column of bad input, or an unknown column label; and for an
// extract cut short on its way (it holds fewer lines than its first line announces, or none,
// and ends before its closing sections), naming the file and both counts.
void read_vald_lines(LineSource& source, LineSink& sink);

// Whether `line` (trimmed), one of an input's first non-blank lines, is VALD's own: its WARNING
// line, its wavelength-region line or a column label line (WL_air(...), WL_vac(...), or one that
// opens with Elm Ion or Spec Ion).
bool shows_vald_extract(std::string_view line);

}  // namespace linex::util
