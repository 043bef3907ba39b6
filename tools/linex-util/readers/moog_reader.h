// Reading a MOOG line list. Its first line is free text (a title); then one line per transition:
//   wavelength (Angstrom), species code, lower excitation potential (eV), log gf, and optionally
//   van der Waals damping, dissociation energy (molecules) and equivalent width,
// either in fixed columns of ten characters (MOOG's 7e10.3: a blank column is no value, text
// after the seventh column is ignored) or separated by blanks (four to seven numbers). The
// species code is the element, a point and the stage in tenths (26.0 Fe I, 26.1 Fe II), further
// digits an isotope's mass number (56.1135); a code of several elements (106.0 CH, 607.01214 CN)
// is a molecule. As MOOG reads them, the first line is never a transition, and an excitation
// potential above 50 is in cm^-1.
#pragma once

#include <optional>
#include <string_view>

#include "linex-util/readers/line_sink.h"
#include "linex-util/readers/line_source.h"

namespace linex::util {

struct MoogOptions {
  // Wavelengths are in air above 200 nm (as listed), unless this says they are all in vacuum.
  bool vacuum = false;
};

// The numbers of one transition line: four to seven of them; an absent one (blank in fixed
// columns, or beyond the last) is nullopt.
struct MoogFields {
  static constexpr std::size_t kCount = 7;
  std::string_view text[kCount];  // as written, trimmed; empty where absent
  bool fixed_columns = false;
};
// Splits `line` into the fields of a transition, in fixed columns where every one of its first
// seven columns is blank or one number and the first four are not blank, else at blanks. nullopt,
// with what is wrong in `problem`, when it is neither.
std::optional<MoogFields> split_moog_line(std::string_view line, std::string* problem = nullptr);

// Hands every transition of `source` to `sink`: vacuum nm (air to vacuum with VALD's refractive
// index above 200 nm, unless options.vacuum), the energy in cm^-1, log gf, and the van der Waals
// damping converted as abo_broadening.h says (abo_above 20; a factor to Unsold's approximation
// becomes none, counted in a note); molecules are left out. DataError naming the line and column
// of bad input.
void read_moog_lines(LineSource& source, const MoogOptions& options, LineSink& sink);

// Whether `head`, an input's first bytes (without a byte-order mark), starts as a MOOG list: a
// title, then a transition (four to seven numbers), the title naming no wavelength column of
// pack's CSV (a tab-delimited CSV list has rows of numbers too).
bool shows_moog_list(std::string_view head);

}  // namespace linex::util
