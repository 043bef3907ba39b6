// Reading a Turbospectrum line list: blocks of one species each. A block opens with two lines,
//   '  26.000            '    1       3      the species code (element, a point and an isotope's
//                                            mass number, 000 for the element), the ionisation
//                                            stage (1 neutral) and the number of lines
//   'Fe I    '                               the species' name
// and then holds that many lines, one per transition:
//   air wavelength (Angstrom), lower excitation (eV), log gf, van der Waals damping, upper-level
//   g, radiative damping gamma (s^-1, linear; 0 none), then optionally quoted level
//   designations, the equivalent width and its error, and a quoted comment.
// A block of a molecule (a code of several elements, such as 0607.012014 for 12C14N) is left out
// line by line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "linex-util/readers/line_sink.h"
#include "linex-util/readers/line_source.h"

namespace linex::util {

struct TurbospectrumOptions {
  // Wavelengths are in air above 200 nm (as listed), unless this says they are all in vacuum.
  bool vacuum = false;
};

// The opening line of a block: the species code as written, the ionisation stage and the number
// of lines; nullopt for a line of another shape.
struct BlockOpening {
  std::string_view code;
  std::int64_t stage = 0;
  std::int64_t lines = 0;
};
std::optional<BlockOpening> turbospectrum_block_opening(std::string_view line);
// Whether `line` (trimmed), an input's first non-blank line, opens a block.
bool shows_turbospectrum_list(std::string_view line);

// Hands every transition of `source` to `sink`: vacuum nm (air to vacuum with VALD's refractive
// index above 200 nm, unless options.vacuum), the energy in cm^-1, log gf, the radiative gamma as
// D1 and the van der Waals damping as D3, converted as abo_broadening.h says (abo_above 20; a
// factor to Unsold's approximation becomes none, counted in a note). The upper-level g is read
// but not packed (the packed record holds gf). DataError naming the line and column of bad input,
// or the block a list cut short ends in.
void read_turbospectrum_lines(LineSource& source, const TurbospectrumOptions& options, LineSink& sink);

}  // namespace linex::util
