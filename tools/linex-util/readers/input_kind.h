// The kinds of line list pack reads, and recognising them from the start of their content.
#pragma once

#include <optional>
#include <string_view>

namespace linex::util {

enum class InputKind { kCsv, kVald, kNist, kMoog, kTurbospectrum };

// "csv", "vald", "nist", "moog", "turbospectrum" (the values of --format); nullopt for anything
// else.
std::optional<InputKind> input_kind_named(std::string_view name);

// The kind of a list from its first lines: a VALD extract when one of its first four non-blank
// lines is VALD's WARNING line, its wavelength-region line or a column label line (WL_air(...),
// WL_vac(...)); a NIST table when the first line names obs_wl_... or ritz_wl_... columns; a
// Turbospectrum list when the first non-blank line opens a block ('  26.000  '  1  12); a MOOG
// list when the line after the first (its title) is a MOOG transition (four to seven numbers) and
// the first line names no columns of pack's CSV; otherwise pack's own CSV.
InputKind recognise_input(std::string_view head);

}  // namespace linex::util
