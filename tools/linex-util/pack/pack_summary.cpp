/*
 * Turns a PackTally into the text shown after packing. render_summary appends the items in a fixed
 * order, and the helpers above it return either a phrase to set into a line or a whole line with
 * its newline. The two kinds of warning come back empty when there is nothing to warn about, so
 * they are appended without a test. The lines for repeats and close pairs do not test their
 * counts, so render_summary does that before calling them. Nothing is printed here and the tally
 * is left as it was.
 */
#include "linex-util/pack/pack_summary.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "format/iwl_scale.h"
#include "format/species.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"

namespace linex::util {

namespace {

// Three significant digits: "0.25", "0.115", "4.9e-05".
std::string three_digits(double v) {
  // The longest results, such as "-1.23e-308", fit the buffer easily. A negative count from
  // snprintf signals failure and gives an empty text.
  std::array<char, 32> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%.3g", v);
  return std::string(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string species_text(const LeftOutKey& key) {
  // A molecule is known by its formula alone; its key's species is not consulted.
  if (key.reason == LeftOutReason::kMolecule) return key.molecule;
  return species_name(key.species) + " (" + species_code_text(key.species) + ")";
}

std::string reason_text(const LeftOutKey& key) {
  // There is no default label, so a compiler that checks switches over enumerations can point out
  // a new reason without a text. The empty return below serves values outside the enumerators.
  switch (key.reason) {
    case LeftOutReason::kMolecule:
      return "molecules have no place in the packed format";
    case LeftOutReason::kNoSpeciesPlace:
      return "no place for it in the species table";
    case LeftOutReason::kStageInTenths:
      return "no place for it in the species table (" + stage_in_tenths_hint(key.species) + ")";
    case LeftOutReason::kNoWavelength:
      return "no wavelength";
    case LeftOutReason::kNoLoggf:
      return "no log gf";
    case LeftOutReason::kNoLowerEnergy:
      return "no lower-level energy";
  }
  return "";
}

// The warning about a list whose species codes all have one decimal and read as stages above V:
// likely written with the stage in tenths (26.1 for Fe II).
std::string species_code_warning(const InputTally& in) {
  const SpeciesCodeCounts& c = in.species_codes;
  // One code with more decimals is enough to rule out a list written wholly in tenths, and without
  // a stage above V there is nothing suspicious to report.
  if (c.more_decimals > 0 || c.above_v == 0) return "";
  std::string example = c.first_above_v;
  // A code that does not parse is still shown, just without a species name.
  if (const std::optional<Species> s = parse_species_code(c.first_above_v)) example += " as " + species_name(*s);
  return "warning: every species code of " + printable(in.name) + " has one decimal, and " + counted(c.above_v, "line") +
         " read as stages above V (" + excerpt(example) +
         "): if the list writes the stage in tenths, as MOOG line lists do (26.1 for Fe II), pack it with "
         "--species-convention tenths\n";
}

std::string multiplet_totals_text(const std::pair<std::int32_t, std::int32_t>& species, const MultipletTotalCounts& m) {
  // Two counts steer the grammar separately: the verb follows the components, the pronoun the
  // totals. With 1 total and 3 components the line says "are packed" and "keeps it".
  return "left out " + std::string(m.totals == 1 ? "1 multiplet total" : std::to_string(m.totals) + " multiplet totals") +
         " of " + species_name(Species{species.first, species.second}) + " whose " + counted(m.components, "component") +
         (m.components == 1 ? " is" : " are") + " packed (--keep-multiplet-totals keeps " +
         (m.totals == 1 ? "it" : "them") + ")\n";
}

// The warning about inputs merged whose extracts say their oscillator strengths were scaled by
// isotopic ratios with ones that say they were not: the merged list counts isotopic lines
// wrongly. Nothing when the inputs that say agree.
std::string scaling_warning(const PackTally& tally) {
  std::string scaled;
  std::string not_scaled;
  for (const InputTally& in : tally.inputs) {
    if (in.scaling == IsotopicScaling::kNotSaid) continue;
    // A reference, so that the append below extends whichever of the two lists this input belongs
    // to. Inputs that do not say were skipped above and cannot cause a warning.
    std::string& names = in.scaling == IsotopicScaling::kScaled ? scaled : not_scaled;
    names += (names.empty() ? "" : ", ") + printable(in.name);
  }
  if (scaled.empty() || not_scaled.empty()) return "";
  return "warning: the oscillator strengths of " + scaled + " were scaled by isotopic ratios and those of " +
         not_scaled + " were not: the merged list counts isotopic lines wrongly\n";
}

// "Fe I" for a species row; "row N" for a row without an element reading.
std::string row_name(std::int32_t row) {
  const std::optional<Species> s = species_of_row(row);
  return s ? species_name(*s) : "row " + std::to_string(row);
}

// The damping values the components took from their totals: "radiative and van der Waals".
std::string damping_names(const std::array<bool, 3>& taken) {
  // In the order of the flags in `taken`: index d of one belongs to index d of the other, so the
  // two must change together.
  static constexpr const char* kNames[3] = {"radiative", "Stark", "van der Waals"};
  std::vector<std::string> names;
  for (std::size_t d = 0; d < 3; ++d) {
    if (taken[d]) names.emplace_back(kNames[d]);
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name is joined by "and", those between by commas: three give "radiative, Stark and
    // van der Waals", two give "radiative and Stark". The test for i == 0 comes first, so a single
    // name gets no joiner.
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return out;
}

// Both input numbers of `c` index tally.inputs, so they must refer to this same tally.
std::string cross_totals_text(const CrossTotals& c, const PackTally& tally) {
  const bool one = c.totals == 1;
  std::string out = "left out " + counted(c.totals, "line") + " of " + row_name(c.row) + " in " +
                    printable(tally.inputs[c.total_input].name) + ", " + (one ? "the total" : "the totals") + " of the " +
                    counted(c.components, "component") + " " + printable(tally.inputs[c.component_input].name) + " gives";
  // Skipped when no flag is set, since damping_names would then return an empty text and leave a
  // hole in the sentence.
  if (c.damping_taken != std::array<bool, 3>{}) {
    out += "; the components take " + std::string(one ? "its " : "their totals' ") + damping_names(c.damping_taken) +
           " damping where they have none";
  }
  return out + " (--keep-multiplet-totals keeps both)\n";
}

std::string repeats_text(const InputTally& in) {
  return "left out " + counted(in.merge.repeats, "line") + " that " + printable(in.name) +
         " gives twice (the same values as an earlier line of it; --keep-duplicates keeps them)\n";
}

// Unlike the duplicates and repeats, these lines stay in the list; the text asks the user to judge
// them.
std::string close_pairs_text(const InputTally& in) {
  const InputMergeCounts& m = in.merge;
  std::string out = "kept " + counted(m.close_pairs, "pair") + " of lines of " + printable(in.name) +
                    " that the rule for two inputs would call one line (same species, lower-level energy within "
                    "packing precision, wavelength within one step): ";
  for (std::size_t i = 0; i < m.first_close_pairs.size(); ++i) {
    // The stored IWL is turned back into nanometres, so the wavelength shown is the packed one,
    // not the input's own figure.
    out += (i == 0 ? "" : ", ") + row_name(m.first_close_pairs[i].row) + " at " +
           fixed(vacuum_nm_of_iwl(m.first_close_pairs[i].iwl), 4) + " nm";
  }
  // close_pairs counts all pairs while first_close_pairs holds just the examples: with 12 counted
  // and 5 stored, the dots stand for the other 7.
  if (m.close_pairs > m.first_close_pairs.size()) out += ", ...";
  return out + " (vacuum); look whether they are one line given twice\n";
}

}  // namespace

std::string render_summary(const PackTally& tally, const std::string& output_name, bool written) {
  std::string out = scaling_warning(tally);
  for (const InputTally& in : tally.inputs) out += species_code_warning(in);
  for (const InputTally& in : tally.inputs) {
    out += "read " + counted(in.lines, "line") + " from " + printable(in.name) + " (" + in.kind + ")\n";
    for (const std::string& note : in.notes) out += "  note: " + note + "\n";
  }
  if (written) {
    out += "packed " + counted(tally.packed, "line");
    if (tally.packed > 0) out += " (" + std::to_string(tally.selected) + " selected for conversion)";
    out += " into " + printable(output_name);
    // With nothing packed there is no first or last line, and the range would show the fields'
    // initial zeros.
    if (tally.packed > 0) out += ": " + fixed(tally.first_nm, 4) + " .. " + fixed(tally.last_nm, 4) + " nm (vacuum)";
    out += "\n";
  }
  std::size_t left_out = 0;
  // Summed beforehand because the heading gives the total above its breakdown. Multiplet totals,
  // duplicates and repeats are not in this sum; they have lines of their own below.
  for (const auto& [key, n] : tally.left_out) left_out += n;
  if (left_out > 0) {
    out += "left out " + counted(left_out, "line") + ":\n";
    // The map's order puts the entries of one reason together, by element and stage within it.
    for (const auto& [key, n] : tally.left_out) {
      out += "  " + counted(n, "line") + " of " + species_text(key) + ": " + reason_text(key) + "\n";
    }
  }
  for (const auto& [species, m] : tally.multiplet_totals) out += multiplet_totals_text(species, m);
  for (const CrossTotals& c : tally.cross_totals) out += cross_totals_text(c, tally);
  // Duplicates, repeats and close pairs each get their own pass over the inputs, which groups the
  // lines by kind and not by input.
  for (const InputTally& in : tally.inputs) {
    if (in.merge.duplicates == 0) continue;
    out += "left out " + counted(in.merge.duplicates, "line") + " of " + printable(in.name) +
           " that an earlier input holds too (same species, lower-level energy within packing precision, "
           "wavelength within one step; --keep-duplicates keeps them)\n";
  }
  for (const InputTally& in : tally.inputs) {
    if (in.merge.repeats > 0) out += repeats_text(in);
  }
  for (const InputTally& in : tally.inputs) {
    if (in.merge.close_pairs > 0) out += close_pairs_text(in);
  }
  // The changes describe packed lines, so they are left out when there are none, even if an output
  // was written.
  if (written && tally.packed > 0) {
    const PackingChanges& c = tally.changes;
    out += "largest change by packing: wavelength " + three_digits(c.wavelength_ppm) + " ppm, log gf " +
           three_digits(c.loggf_dex) + " dex, lower energy " + three_digits(c.energy_percent) + " %, damping " +
           three_digits(c.damping_percent) + " %\n";
  }
  return out;
}

}  // namespace linex::util
