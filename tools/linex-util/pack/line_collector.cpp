#include "linex-util/pack/line_collector.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "linex-util/pack/line_packer.h"

namespace linex::util {

namespace {

void add_species_codes(SpeciesCodeCounts& to, const SpeciesCodeCounts& from) {
  to.one_decimal += from.one_decimal;
  to.more_decimals += from.more_decimals;
  to.above_v += from.above_v;
  if (to.first_above_v.empty()) to.first_above_v = from.first_above_v;
  to.without_place += from.without_place;
  if (to.first_without_place.empty()) to.first_without_place = from.first_without_place;
  to.all_placed_in_tenths = to.all_placed_in_tenths && from.all_placed_in_tenths;
}

}  // namespace

void LineCollector::begin_input(const std::string& name, const std::string& kind) {
  tally_.inputs.push_back({name, kind, 0, {}, std::numeric_limits<double>::infinity(), {}, {}});
  stores_.emplace_back();
}

std::optional<PackedValue> LineCollector::add(const PhysicalLine& line) {
  const std::optional<std::int32_t> row = species_row(line.species);
  if (!row) {
    leave_out(LeftOutReason::kNoSpeciesPlace, line.species);
    return std::nullopt;
  }
  PackedLine packed;
  const std::optional<PackedValue> bad = pack_line(line, *row, packed, tally_.changes);
  if (bad) return bad;
  stores_.back().add(packed);
  ++input().lines;
  input().shortest_nm = std::min(input().shortest_nm, line.vacuum_nm);
  return std::nullopt;
}

std::optional<PackedValue> LineCollector::unpackable(const PhysicalLine& line) {
  const std::optional<std::int32_t> row = species_row(line.species);
  if (!row) return std::nullopt;  // left out when handed over, whatever its values
  PackedLine scratch;
  PackingChanges unused;
  return pack_line(line, *row, scratch, unused);
}

void LineCollector::leave_out(LeftOutReason reason, const Species& species) {
  ++tally_.left_out[{reason, species, {}}];
  ++input().lines;
}

void LineCollector::leave_out_molecule(const std::string& formula) {
  ++tally_.left_out[{LeftOutReason::kMolecule, {}, formula}];
  ++input().lines;
}

void LineCollector::leave_out_multiplet_total(const Species& species, std::size_t components) {
  MultipletTotals& m = tally_.multiplet_totals[{species.z, species.stage}];
  ++m.totals;
  m.components += components;
  ++input().lines;
}

void LineCollector::count_species_codes(const SpeciesCodeCounts& counts) {
  add_species_codes(input().species_codes, counts);
}

void LineCollector::absorb(LineCollector&& part) {
  for (PackedLineStore& s : part.stores_) stores_.back().append(std::move(s));
  for (const InputTally& in : part.tally_.inputs) {
    input().lines += in.lines;
    input().shortest_nm = std::min(input().shortest_nm, in.shortest_nm);
    input().notes.insert(input().notes.end(), in.notes.begin(), in.notes.end());
    add_species_codes(input().species_codes, in.species_codes);
  }
  for (const auto& [key, n] : part.tally_.left_out) tally_.left_out[key] += n;
  for (const auto& [key, m] : part.tally_.multiplet_totals) {
    tally_.multiplet_totals[key].totals += m.totals;
    tally_.multiplet_totals[key].components += m.components;
  }
  PackingChanges& c = tally_.changes;
  const PackingChanges& p = part.tally_.changes;
  c.wavelength_ppm = std::max(c.wavelength_ppm, p.wavelength_ppm);
  c.loggf_dex = std::max(c.loggf_dex, p.loggf_dex);
  c.energy_percent = std::max(c.energy_percent, p.energy_percent);
  c.damping_percent = std::max(c.damping_percent, p.damping_percent);
}

void LineCollector::describe(const std::string& kind) { input().kind = kind; }

void LineCollector::note(const std::string& text) { input().notes.push_back(text); }

}  // namespace linex::util
