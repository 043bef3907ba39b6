// The pieces of a VALD3 extract's text that tell what a line is: a species as VALD writes it
// (and whether it is a molecule), the tokens of the column label line, and the lines of the
// closing sections that follow the line data (vald_reader.h describes the whole extract).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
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

}  // namespace linex::util
