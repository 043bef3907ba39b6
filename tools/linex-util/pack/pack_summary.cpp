#include "linex-util/pack/pack_summary.h"

#include <array>
#include <cstdio>

#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"

namespace linex::util {

namespace {

// Three significant digits: "0.25", "0.115", "4.9e-05".
std::string three_digits(double v) {
  std::array<char, 32> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%.3g", v);
  return std::string(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string species_text(const LeftOutKey& key) {
  if (key.reason == LeftOutReason::kMolecule) return key.molecule;
  return species_name(key.species) + " (" + species_code_text(key.species) + ")";
}

std::string reason_text(const LeftOutKey& key) {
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

}  // namespace

std::string render_summary(const PackTally& tally, const std::string& output_name, bool written) {
  std::string out;
  for (const InputTally& in : tally.inputs) {
    out += "read " + counted(in.lines, "line") + " from " + printable(in.name) + " (" + in.kind + ")\n";
    for (const std::string& note : in.notes) out += "  note: " + note + "\n";
  }
  if (written) {
    out += "packed " + counted(tally.packed, "line");
    if (tally.packed > 0) out += " (" + std::to_string(tally.selected) + " selected for conversion)";
    out += " into " + printable(output_name);
    if (tally.packed > 0) out += ": " + fixed(tally.first_nm, 4) + " .. " + fixed(tally.last_nm, 4) + " nm (vacuum)";
    out += "\n";
  }
  std::size_t left_out = 0;
  for (const auto& [key, n] : tally.left_out) left_out += n;
  if (left_out > 0) {
    out += "left out " + counted(left_out, "line") + ":\n";
    for (const auto& [key, n] : tally.left_out) {
      out += "  " + counted(n, "line") + " of " + species_text(key) + ": " + reason_text(key) + "\n";
    }
  }
  for (const InputTally& in : tally.inputs) {
    if (in.duplicates == 0) continue;
    out += "left out " + counted(in.duplicates, "line") + " of " + printable(in.name) +
           " that an earlier input holds too (same species and lower-level energy, wavelength within one "
           "step; --keep-duplicates keeps them)\n";
  }
  if (written && tally.packed > 0) {
    const PackingChanges& c = tally.changes;
    out += "largest change by packing: wavelength " + three_digits(c.wavelength_ppm) + " ppm, log gf " +
           three_digits(c.loggf_dex) + " dex, lower energy " + three_digits(c.energy_percent) + " %, damping " +
           three_digits(c.damping_percent) + " %\n";
  }
  return out;
}

}  // namespace linex::util
