// A LineSink that records what a reader hands over, for the readers' tests and fuzz harnesses:
// the lines, the notes and the lines left out, as LineCollector would take them (a value the
// packed format cannot hold goes back to the reader as bad).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/pack/line_packer.h"
#include "linex-util/readers/line_sink.h"

namespace linex::util {

class RecordingSink : public LineSink {
 public:
  std::vector<PhysicalLine> lines;
  std::vector<std::string> notes;
  std::vector<std::string> left_out;  // "MgH", or the reason's number and the species code
  std::vector<std::string> multiplet_totals;  // "1.00 with 7 components"
  SpeciesCodeCounts species_codes;
  std::string kind;
  // Of each line handed over, its input line and citations: "4: wavelength=1 K07, log_gf=2 BWL".
  std::vector<std::string> sources;
  std::map<std::uint32_t, std::string> reference_texts;
  std::optional<bool> scaled;
  std::string conventions_text;

  std::optional<PackedValue> add(const PhysicalLine& line) override {
    const std::optional<std::int32_t> row = species_row(line.species);
    if (!row) {
      leave_out(LeftOutReason::kNoSpeciesPlace, line.species);
      return std::nullopt;
    }
    PackedLine packed;
    PackingChanges changes;
    if (const std::optional<PackedValue> bad = pack_line(line, *row, packed, changes)) return bad;
    lines.push_back(line);
    std::string s = std::to_string(line.input_line) + ":";
    for (std::size_t i = 0; line.citations != nullptr && i < line.citations->count; ++i) {
      const CitedReference& c = line.citations->cited[i];
      s += std::string(i == 0 ? " " : ", ") + kCitedQuantityNames[static_cast<std::size_t>(c.quantity)] + "=" +
           std::to_string(c.number) + " " + std::string(c.code);
    }
    sources.push_back(s);
    return std::nullopt;
  }
  std::optional<PackedValue> unpackable(const PhysicalLine& line) override {
    const std::optional<std::int32_t> row = species_row(line.species);
    if (!row) return std::nullopt;
    PackedLine packed;
    PackingChanges changes;
    return pack_line(line, *row, packed, changes);
  }
  void leave_out(LeftOutReason reason, const Species& species) override {
    left_out.push_back(std::to_string(static_cast<int>(reason)) + " " + species_code_text(species));
  }
  void leave_out_molecule(const std::string& formula) override { left_out.push_back(formula); }
  void leave_out_multiplet_total(const Species& species, std::size_t components) override {
    multiplet_totals.push_back(species_code_text(species) + " with " + std::to_string(components) + " components");
  }
  void count_species_codes(const SpeciesCodeCounts& counts) override {
    species_codes.one_decimal += counts.one_decimal;
    species_codes.more_decimals += counts.more_decimals;
    species_codes.above_v += counts.above_v;
    if (species_codes.first_above_v.empty()) species_codes.first_above_v = counts.first_above_v;
  }
  void describe(const std::string& k) override { kind = k; }
  void note(const std::string& text) override { notes.push_back(text); }
  void conventions(const std::string& text) override { conventions_text = text; }
  void isotopic_scaling(bool s) override { scaled = s; }
  void reference_text(std::uint32_t number, const std::string& text) override { reference_texts[number] = text; }
};

}  // namespace linex::util
