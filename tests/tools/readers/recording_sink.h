// A LineSink that records what a reader hands over, for the readers' tests and fuzz harnesses:
// the lines, the notes and the lines left out, as LineCollector would take them (a value the
// packed format cannot hold goes back to the reader as bad).
#pragma once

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
  std::string kind;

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
    return std::nullopt;
  }
  void leave_out(LeftOutReason reason, const Species& species) override {
    left_out.push_back(std::to_string(static_cast<int>(reason)) + " " + species_code_text(species));
  }
  void leave_out_molecule(const std::string& formula) override { left_out.push_back(formula); }
  void describe(const std::string& k) override { kind = k; }
  void note(const std::string& text) override { notes.push_back(text); }
};

}  // namespace linex::util
