/*
 * Reads a line list made of blocks, each an opening line with species code, stage and line count,
 * then a quoted name, then that many transitions. The announced count alone decides where a block
 * ends, so every line of it has to be consumed, even those of molecules, for the next opening to
 * be found. Each atomic transition is converted to vacuum nanometres and wavenumbers and handed to
 * the sink, and a value the sink cannot hold comes back as an error at its column. Isotope and
 * damping details gather over the whole list and are noted once at the end. The test that
 * recognises such a list uses the same parser as the block openings.
 */
#include "linex-util/readers/turbospectrum_reader.h"

#include <cstdint>
#include <string>
#include <vector>

#include "format/ascii.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/readers/packed_range.h"
#include "linex-util/readers/atomic_list_details.h"
#include "linex-util/readers/line_units.h"
#include "linex-util/readers/species_codes.h"

namespace linex::util {

namespace {

// The order is that of the numbers on a transition line, and kFieldNames is indexed by it, so the
// two must change together. kFields is their count.
enum Field { kWavelength, kExcitation, kLoggf, kDamping, kUpperG, kRadiative, kFields };
constexpr const char* kFieldNames[kFields] = {"wavelength",   "excitation potential", "log gf",
                                              "van der Waals damping", "upper-level g", "radiative damping"};

// No block holds more lines than this (the largest molecular lists hold some hundred million);
// a larger count is no count.
constexpr std::int64_t kMostLines = 1'000'000'000'000;

// The next run of characters other than blanks in `line` from `at` on.
std::string_view next_token(std::string_view line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  const std::size_t start = at;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  // Empty once only blanks are left, which callers take as the end of the line; `at` is left just
  // past the token.
  return line.substr(start, at - start);
}

// A whole number written as digits only, up to kMostLines.
std::optional<std::int64_t> whole_number(std::string_view t) {
  // 13 digits is the length of kMostLines, so the sum below stays under 10^13 and cannot overflow
  // before the range is tested.
  if (t.empty() || t.size() > 13) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : t) {
    if (!is_ascii_digit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > kMostLines) return std::nullopt;
  return n;
}

}  // namespace

std::optional<BlockOpening> turbospectrum_block_opening(std::string_view line) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '\'') return std::nullopt;
  const std::size_t close = line.find('\'', 1);
  if (close == std::string_view::npos) return std::nullopt;
  BlockOpening b;
  b.code = trim(line.substr(1, close - 1));
  if (!split_listed_species(b.code)) return std::nullopt;
  std::size_t at = close + 1;
  const std::optional<std::int64_t> stage = whole_number(next_token(line, at));
  const std::optional<std::int64_t> lines = whole_number(next_token(line, at));
  // Anything after the two counts makes it no opening line, which keeps other quoted lines from
  // being taken for one.
  if (!stage || !lines || !next_token(line, at).empty()) return std::nullopt;
  b.stage = *stage;
  b.lines = *lines;
  return b;
}

namespace {

class TurbospectrumReader {
 public:
  TurbospectrumReader(LineSource& source, const TurbospectrumOptions& options, LineSink& sink)
      : source_(source), options_(options), sink_(sink) {}

  void read() {
    std::string_view line;
    bool any = false;
    // read_block consumes its whole block, so the next line that is not blank must open another
    // one.
    while (next_nonblank(line)) {
      any = true;
      read_block(line);
    }
    if (!any) throw DataError(source_.name() + ": empty file, no Turbospectrum line list");
    sink_.describe(std::string("Turbospectrum line list, ") +
                   (options_.vacuum ? "vacuum wavelengths" : "air wavelengths above 200 nm"));
    sink_.conventions(std::string(options_.vacuum ? "vacuum wavelengths" : "air wavelengths above 200 nm (vacuum below)") +
                      " in A, excitation energies in eV, log gf, van der Waals damping as log10 of gamma6 or an "
                      "ABO pair, radiative damping as gamma in s^-1");
    details_.note(sink_);
  }

 private:
  bool next_nonblank(std::string_view& line) {
    while (source_.next(line)) {
      if (!trim(line).empty()) return true;
    }
    return false;
  }

  void read_block(std::string_view line) {
    const std::optional<BlockOpening> opening = turbospectrum_block_opening(line);
    if (!opening) {
      source_.fail("expected the line that opens a block of one species, such as \"'  26.000   '  1   123\" (species "
                   "code, ionisation stage, number of lines)");
    }
    // Kept before reading moves on, so that errors found further down can point back to the
    // opening.
    const std::size_t at = source_.line_number();
    // A copy, since the code is still needed after later lines are read; the views in `listed`
    // point into it.
    const std::string code(opening->code);
    // Cannot be empty here: turbospectrum_block_opening has already refused codes that do not
    // split.
    const ListedSpecies listed = *split_listed_species(code);
    std::optional<Species> species;
    if (listed.element != 0) {
      // Stages 1 (neutral) to Z (one electron left).
      if (opening->stage < 1 || opening->stage > listed.element) {
        source_.fail("unknown species: ionisation stage " + std::to_string(opening->stage) + " of " + excerpt(code) +
                     " (1 is the neutral atom)");
      }
      // The list counts stages from 1 and Species from 0, so iron with stage 2 is stored as stage
      // 1, Fe II.
      species = Species{listed.element, static_cast<std::int32_t>(opening->stage) - 1};
    }
    // Any digit but 0 after the point of an atom marks an isotope: 26.056 does, 26.000 and a bare
    // 26 do not.
    const bool isotope = listed.element != 0 && listed.decimals.find_first_not_of('0') != std::string_view::npos;
    if (!next_nonblank(line)) cut_short(at, code, opening->lines, 0);
    if (trim(line).front() != '\'') source_.fail("expected the quoted name of the species of the block opened at line " + std::to_string(at) + ", such as 'Fe I'");
    const std::string molecule = "molecule " + std::string(listed.number);
    // With a count of 0 the block still needs its name line but has no transitions.
    for (std::int64_t k = 0; k < opening->lines; ++k) {
      if (!next_nonblank(line)) cut_short(at, code, opening->lines, k);
      // Lines of a molecule are counted as left out without being parsed, so a malformed number in
      // one raises no error.
      if (!species) {
        sink_.leave_out_molecule(molecule);
        continue;
      }
      if (isotope) details_.isotope(code);
      read_transition(line, *species);
    }
  }

  // `held` is the number of transitions read before the input ended, 0 when even the name line is
  // missing.
  [[noreturn]] void cut_short(std::size_t at, const std::string& code, std::int64_t announced, std::int64_t held) const {
    throw DataError(source_.name() + ":" + std::to_string(at) + ": the list ends inside the block of " + excerpt(code) +
                    " opened here: it announces " + counted(static_cast<std::uint64_t>(announced), "line") +
                    " and holds " + std::to_string(held) + "; the list is cut short");
  }

  void read_transition(std::string_view line, const Species& species) {
    // The numbers come first; quoted designations and the comment may follow.
    const std::size_t quote = line.find('\'');
    // Without a quote the position is npos and the whole line is taken.
    const std::string_view numbers = line.substr(0, quote);
    double v[kFields] = {};
    std::string_view text[kFields];
    std::size_t at = 0;
    for (std::size_t i = 0; i < kFields; ++i) {
      text[i] = next_token(numbers, at);
      if (text[i].empty()) {
        // `i` is the index of the missing number and so also the count of those found: a line with
        // three stops at i = 3 and reports "3 numbers".
        source_.fail(std::to_string(i) + (i == 1 ? " number" : " numbers") +
                     " before the quoted fields, where a line gives six (wavelength, excitation potential, log gf, "
                     "van der Waals damping, upper-level g, radiative damping)");
      }
      if (!read_decimal(text[i], v[i])) source_.fail_column(kFieldNames[i], "malformed number '" + excerpt(text[i]) + "'");
    }
    PhysicalLine l;
    l.input_line = source_.line_number();
    l.species = species;
    // Written as a negation so that NaN would fail too.
    if (!(v[kWavelength] > 0.0)) source_.fail_column(kFieldNames[kWavelength], "wavelength must be positive, got " + excerpt(text[kWavelength]));
    const double nm = to_nanometres(v[kWavelength], WavelengthUnit::kAngstrom);
    // In an air list only wavelengths above 200 nm are converted: 3000 A is 300 nm of air, while
    // 1500 A is already vacuum.
    l.vacuum_nm = options_.vacuum ? nm : vacuum_from_air_list(nm, kAirAbove200nm);
    // Only these two must not be negative; log gf and a damping given as a logarithm often are.
    // Zero passes.
    for (const Field f : {kExcitation, kRadiative}) {
      if (v[f] < 0.0) source_.fail_column(kFieldNames[f], "negative value " + excerpt(text[f]));
    }
    l.lower_energy = v[kExcitation] * kWavenumbersPerElectronvolt;
    l.loggf = v[kLoggf];
    l.damping[0] = v[kRadiative];
    // The column holds more than one form of damping, so it is turned into gamma6 with the help of
    // the element before it is stored.
    l.damping[2] = details_.gamma6(v[kDamping], species.z);

    if (const std::optional<PackedValue> bad = sink_.add(l)) {
      // Maps the value the sink refused back to its input column, so the error names what the user
      // wrote. Whatever is not listed falls to the van der Waals column.
      const Field f = *bad == PackedValue::kWavelength    ? kWavelength
                      : *bad == PackedValue::kLoggf       ? kLoggf
                      : *bad == PackedValue::kLowerEnergy ? kExcitation
                      : *bad == PackedValue::kDamping1    ? kRadiative
                                                          : kDamping;
      std::string shown = excerpt(text[f]);
      // The limit applies to the converted gamma6, not to the number in the list, so the message
      // shows both.
      if (f == kDamping) shown = scientific(l.damping[2], 3) + " (from " + shown + ")";
      source_.fail_column(kFieldNames[f], out_of_range_problem(*bad, shown));
    }
  }

  LineSource& source_;
  // Held by reference like the source and sink, so all three must outlive the reader.
  const TurbospectrumOptions& options_;
  LineSink& sink_;
  AtomicListDetails details_;
};

}  // namespace

void read_turbospectrum_lines(LineSource& source, const TurbospectrumOptions& options, LineSink& sink) {
  TurbospectrumReader(source, options, sink).read();
}

// One opening line is enough to decide; the quoted name that must follow is checked only when the
// list is read.
bool shows_turbospectrum_list(std::string_view line) { return turbospectrum_block_opening(line).has_value(); }

}  // namespace linex::util
