// The pieces of a VALD3 extract's text that tell what a line is: a species as VALD writes it
// (and whether it is a molecule), the tokens of the column label line, and the lines of the
// closing sections that follow the line data (vald_reader.h describes the whole extract).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace linex::util {

// A formula of two or more atoms written with chemical symbols and counts ("MgH", "C2", "TiO",
// "13CN" with an isotope's mass number).
bool is_molecule(std::string_view name);

// A species as VALD writes it: a name (a chemical symbol or a formula), blanks, and the
// spectrum number (1 for neutral atoms and molecules).
struct SpeciesText {
  std::string_view name;
  std::int32_t ion = 0;
};

// The species `text` (blanks around it ignored) names, or nothing when it is not one.
std::optional<SpeciesText> split_species(std::string_view text);

// The tokens of a column label line: runs of characters other than blanks.
std::vector<std::string_view> tokens_of(std::string_view line);

// Whether `line` opens with the species' column labels, Elm Ion or Spec Ion.
bool opens_with_species_labels(std::string_view line);

// Whether `line` is the column label line: it names the wavelength column (WL_...), or opens
// with the species' labels (Elm Ion, Spec Ion).
bool is_label_line(std::string_view line);

// The part of an extract after its line data, line by line.
enum class ClosingLine { kNone, kModel, kAbundances, kRemark, kReferences };

// Which part of the closing sections `line` starts, if any: the model atmosphere of an extract
// stellar (one quoted text, then a comma: 'invented_model_T05000G45.krz',), its abundances
// (quoted 'El:value' fields, each followed by a comma but the 'END' that closes them), the remark
// on isotopic scaling ("* oscillator strengths were ..."), or the references (" References:").
ClosingLine closing_line(std::string_view line);

// A reference of a VALD reference field: the number of its entry in the extract's References
// section (0 when the field gives none) and its code.
struct ValdReference {
  std::uint32_t number = 0;
  std::string_view code;
};

// The references of a reference field, one per quantity in the order of the extract's columns:
// pairs "N CODE" ('  17 wl:gf:MC  17 gf:gf:MC  17 gf:MC Ce'), the first code written with the
// prefix "wl:" and the second with "gf:", which are not part of the code (a code may hold a colon
// itself: gf:MC above, all three times); the last word, when no number goes before it, is the
// species and no reference. At most `most` references.
std::vector<ValdReference> vald_references(std::string_view field, std::size_t most);

// An entry of the References section ("  4. Ce 2: DREAM data"): its number and text, or nothing
// for a line that starts no entry.
std::optional<std::pair<std::uint32_t, std::string_view>> vald_reference_entry(std::string_view line);

// What the remark on isotopic scaling says ("* oscillator strengths were scaled by the solar
// isotopic ratios." or "... were NOT scaled ..."): true when scaled; nothing for another remark.
std::optional<bool> vald_isotopic_scaling(std::string_view remark);

}  // namespace linex::util
