/*
 * Packs each line handed over into the store of the current input, while tallying what was packed,
 * left out and cited. Stores, input tallies and citation sources grow together, so one index names
 * the same input in all three, and the last entry is the one being filled. Citations are interned
 * twice: each distinct reference gets a number, and each distinct sorted set of citations gets
 * another, which is what a line keeps. Collectors that read later parts of an input are folded in
 * by absorb(), which renumbers lines, references and sets. Citation lookups come last, after
 * sort_citations().
 */
#include "linex-util/pack/line_collector.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "linex-util/common/errors.h"
#include "linex-util/pack/line_packer.h"

namespace linex::util {

namespace {

// `from` counts the codes of lines numbered from `lines_before` + 1 in the input `to` counts.
void add_species_codes(SpeciesCodeCounts& to, const SpeciesCodeCounts& from, std::size_t lines_before) {
  to.one_decimal += from.one_decimal;
  to.more_decimals += from.more_decimals;
  to.above_v += from.above_v;
  // The text already held wins, so parts have to be added in the order of their lines for this to
  // be the first in the input.
  if (to.first_above_v.empty()) to.first_above_v = from.first_above_v;
  to.without_place += from.without_place;
  if (to.first_without_place.empty()) to.first_without_place = from.first_without_place;
  to.all_placed_in_tenths = to.all_placed_in_tenths && from.all_placed_in_tenths;
  if (to.held_line == 0 && from.held_line != 0) {
    to.held_line = from.held_line + lines_before;
    to.held_problem = from.held_problem;
  }
}

}  // namespace

// Must come before any line, note or part: the other methods take the last element of these
// vectors, which has to exist. The shortest wavelength starts at infinity so that the first packed
// line replaces it, and stays there when none is packed.
void LineCollector::begin_input(const std::string& name, const std::string& kind) {
  tally_.inputs.push_back({name, kind, 0, {}, std::numeric_limits<double>::infinity(), {}, {}});
  stores_.emplace_back();
  sources_.emplace_back();
}

std::uint32_t LineCollector::reference_of(std::uint32_t input, std::uint32_t number, std::string_view code) {
  const auto key = std::make_tuple(input, number, std::string(code));
  // The size before insertion is the place the new reference takes, so the number doubles as its
  // index in references_.
  const auto [it, added] = reference_index_.try_emplace(key, static_cast<std::uint32_t>(references_.size()));
  if (added) references_.push_back({input, number, std::string(code), ""});
  return it->second;
}

std::uint32_t LineCollector::set_of(CitationSet set) {
  // The map copies its key from `set`, which therefore still holds its citations when it is moved
  // into sets_.
  const auto [it, added] = set_index_.try_emplace(set, static_cast<std::uint32_t>(sets_.size()));
  if (added) sets_.push_back(std::move(set));
  return it->second;
}

// Returns nothing both for a packed line and for one left out for its species; a value comes back
// only when packing fails, and then the line is neither stored nor counted.
std::optional<PackedValue> LineCollector::add(const PhysicalLine& line) {
  const std::optional<std::int32_t> row = species_row(line.species);
  if (!row) {
    leave_out(LeftOutReason::kNoSpeciesPlace, line.species);
    return std::nullopt;
  }
  PackedLine packed;
  const std::optional<PackedValue> bad = pack_line(line, *row, packed, tally_.changes);
  if (bad) return bad;
  if (line.input_line > UINT32_MAX) throw DataError(input().name + ": more than 4,294,967,295 lines");
  const auto origin = static_cast<std::uint32_t>(line.input_line);
  stores_.back().add(packed, origin);
  if (line.citations != nullptr && line.citations->count > 0) {
    const auto in = static_cast<std::uint32_t>(sources_.size() - 1);
    CitationSet set;
    for (std::size_t i = 0; i < line.citations->count; ++i) {
      const CitedReference& c = line.citations->cited[i];
      set.push_back({static_cast<std::uint8_t>(c.quantity), reference_of(in, c.number, c.code)});
    }
    // Sets are compared element by element, so without the sort the same citations given in
    // another order would become a second set.
    std::sort(set.begin(), set.end());
    InputSources& sources = sources_.back();
    // Only a step backwards clears the flag; equal line numbers still count as in order.
    if (!sources.cited.empty() && sources.cited.back().first > origin) sources.cited_in_order = false;
    sources.cited.emplace_back(origin, set_of(std::move(set)));
  }
  ++input().lines;
  input().shortest_nm = std::min(input().shortest_nm, line.vacuum_nm);
  return std::nullopt;
}

// Tries the packing on throwaway objects, so neither the store nor the tally changes.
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
  MultipletTotalCounts& m = tally_.multiplet_totals[{species.z, species.stage}];
  ++m.totals;
  m.components += components;
  ++input().lines;
}

void LineCollector::count_species_codes(const SpeciesCodeCounts& counts) {
  add_species_codes(input().species_codes, counts, 0);
}

void LineCollector::absorb(LineCollector&& part, std::uint32_t lines_before) {
  const auto current = static_cast<std::uint32_t>(sources_.size() - 1);
  for (PackedLineStore& s : part.stores_) {
    // Shifted before the append, so that only the part's own lines move and not those already in
    // the store.
    s.shift_origins(lines_before);
    stores_.back().append(std::move(s));
  }
  // The part's references and sets, renumbered into these.
  for (const InputSources& from : part.sources_) {
    InputSources& to = sources_.back();
    for (const auto& [line, set] : from.cited) {
      CitationSet renumbered = part.sets_[set];
      for (Citation& c : renumbered) {
        const SourceReference& r = part.references_[c.reference];
        c.reference = reference_of(current, r.number, r.code);
      }
      // Renumbering can reverse the order: the part's references 0 and 1 may be 7 and 3 here.
      std::sort(renumbered.begin(), renumbered.end());
      if (!to.cited.empty() && to.cited.back().first > line + lines_before) to.cited_in_order = false;
      to.cited.emplace_back(line + lines_before, set_of(std::move(renumbered)));
    }
    // insert() keeps a text already present for a number, whereas reference_text() overwrites it.
    to.texts.insert(from.texts.begin(), from.texts.end());
    if (to.conventions.empty()) to.conventions = from.conventions;
  }
  for (const InputTally& in : part.tally_.inputs) {
    input().lines += in.lines;
    input().shortest_nm = std::min(input().shortest_nm, in.shortest_nm);
    input().notes.insert(input().notes.end(), in.notes.begin(), in.notes.end());
    add_species_codes(input().species_codes, in.species_codes, lines_before);
  }
  for (const auto& [key, n] : part.tally_.left_out) tally_.left_out[key] += n;
  for (const auto& [key, m] : part.tally_.multiplet_totals) {
    tally_.multiplet_totals[key].totals += m.totals;
    tally_.multiplet_totals[key].components += m.components;
  }
  PackingChanges& c = tally_.changes;
  const PackingChanges& p = part.tally_.changes;
  // These are maxima over lines, so they combine by max and not by sum.
  c.wavelength_ppm = std::max(c.wavelength_ppm, p.wavelength_ppm);
  c.loggf_dex = std::max(c.loggf_dex, p.loggf_dex);
  c.energy_percent = std::max(c.energy_percent, p.energy_percent);
  c.damping_percent = std::max(c.damping_percent, p.damping_percent);
}

void LineCollector::describe(const std::string& kind) { input().kind = kind; }

void LineCollector::note(const std::string& text) { input().notes.push_back(text); }

void LineCollector::conventions(const std::string& medium_and_units) { sources_.back().conventions = medium_and_units; }

void LineCollector::isotopic_scaling(bool scaled) {
  sources_.back().scaling = scaled ? IsotopicScaling::kScaled : IsotopicScaling::kNotScaled;
  input().scaling = sources_.back().scaling;
}

void LineCollector::reference_text(std::uint32_t number, const std::string& text) {
  sources_.back().texts[number] = text;
}

SourcesTables LineCollector::sources_tables() const {
  SourcesTables t;
  t.quantities.assign(kCitedQuantityNames.begin(), kCitedQuantityNames.end());
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    SourceInput in;
    in.path = tally_.inputs[i].name;
    in.kind = tally_.inputs[i].kind;
    in.conventions = sources_[i].conventions;
    in.scaling = sources_[i].scaling;
    t.inputs.push_back(std::move(in));
  }
  t.references = references_;
  for (SourceReference& r : t.references) {
    const std::map<std::uint32_t, std::string>& texts = sources_[r.input].texts;
    // Looked up by number alone, so references of one input that differ only in code get the same
    // text.
    if (const auto it = texts.find(r.number); it != texts.end()) r.text = it->second;
  }
  t.sets = sets_;
  return t;
}

// Needs the citations in line order. Set 0 is the lowest possible, so the search lands on the
// line's first entry whatever its set; the order of sets within a line does not matter.
std::uint32_t LineCollector::citations_of(std::uint32_t input, std::uint32_t line) const {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& cited = sources_[input].cited;
  const auto it = std::lower_bound(cited.begin(), cited.end(), std::make_pair(line, std::uint32_t{0}));
  return it != cited.end() && it->first == line ? it->second : kNoCitations;
}

void LineCollector::sort_citations() {
  for (InputSources& s : sources_) {
    // Stable, so a line cited more than once keeps its entries in the order they were added, and
    // citations_of() returns the earliest.
    if (!s.cited_in_order) std::stable_sort(s.cited.begin(), s.cited.end(), [](const auto& a, const auto& b) {
      return a.first < b.first;
    });
    s.cited_in_order = true;
  }
}

}  // namespace linex::util
