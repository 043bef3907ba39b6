/*
 * Packs each line handed in and stores it, or tallies it under the reason it was left out; both
 * outcomes count as a line of the input. Tallies are keyed by reason and species, or by formula
 * for molecules.
 */
#include "linex-util/line_collector.h"

#include "linex-util/line_packer.h"

namespace linex::util {

void LineCollector::begin_input(const std::string& name, const std::string& kind) {
  tally_.inputs.push_back({name, kind, 0, {}});
}

std::optional<PackedValue> LineCollector::add(const PhysicalLine& line) {
  const std::optional<std::int32_t> row = species_row(line.species);
  if (!row) {
    leave_out(LeftOutReason::kNoSpeciesPlace, line.species);
    return std::nullopt;
  }
  PackedLine packed;
  const std::optional<PackedValue> bad = pack_line(line, *row, packed, tally_.changes);
  // Returned before the line is stored or counted, so a refused line appears in neither place.
  if (bad) return bad;
  store_.add(packed);
  ++input().lines;
  return std::nullopt;
}

void LineCollector::leave_out(LeftOutReason reason, const Species& species) {
  ++tally_.left_out[{reason, species, {}}];
  ++input().lines;
}

void LineCollector::leave_out_molecule(const std::string& formula) {
  ++tally_.left_out[{LeftOutReason::kMolecule, {}, formula}];
  ++input().lines;
}

void LineCollector::describe(const std::string& kind) { input().kind = kind; }

void LineCollector::note(const std::string& text) { input().notes.push_back(text); }

}  // namespace linex::util
