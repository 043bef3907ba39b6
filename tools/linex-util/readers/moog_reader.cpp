/*
 * Turns the text of a MOOG line list into PhysicalLine records for a LineSink, and tells from an
 * input's first bytes whether it is such a list. split_moog_line cuts a line into text fields,
 * MoogReader converts these to vacuum nm, cm^-1 and log gf, and a value the sink reports as
 * unpackable becomes an error naming its column. Counts gathered on the way become the description
 * and notes once the source is exhausted. The fields are views into the source's current line, so
 * a line must be finished with before the next is read.
 */
#include "linex-util/readers/moog_reader.h"

#include <algorithm>
#include <string>

#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/readers/packed_range.h"
#include "linex-util/readers/atomic_list_details.h"
#include "linex-util/readers/line_units.h"
#include "linex-util/readers/species_codes.h"

namespace linex::util {

namespace {

constexpr std::size_t kColumnWidth = 10;
// The order is that of the values on a line: each enumerator indexes both MoogFields::text and
// kFieldNames, so the three must change together.
enum Field { kWavelength, kSpecies, kExcitation, kLoggf, kDamping, kDissociation, kWidth };
constexpr const char* kFieldNames[MoogFields::kCount] = {
    "wavelength", "species", "excitation potential", "log gf", "van der Waals damping", "dissociation energy",
    "equivalent width"};
constexpr std::size_t kRequired = 4;
// MOOG reads a larger excitation potential as given in cm^-1: no lower level of a line in a
// stellar spectrum lies that high.
constexpr double kHighestExcitationInEv = 50.0;

// Cuts at character offsets 0, 10, ... 60 and gives up at the first column that does not fit. With
// "5000.0 26.1 1.0 -2.0" the first ten characters are "5000.0 26.", not one number, so the line is
// left to the splitting at blanks.
std::optional<MoogFields> fixed_columns(std::string_view line) {
  // A tab is one character but stands for several positions, so offsets would not match the
  // columns.
  if (line.find('\t') != std::string_view::npos) return std::nullopt;
  MoogFields f;
  f.fixed_columns = true;
  for (std::size_t i = 0; i < MoogFields::kCount; ++i) {
    // The bounds test keeps substr from throwing on a line that ends before this column; such a
    // column counts as blank.
    const std::string_view column = i * kColumnWidth < line.size() ? line.substr(i * kColumnWidth, kColumnWidth) : "";
    f.text[i] = trim(column);
    double v = 0.0;
    // A blank column is refused only among the first four; a filled one must be a number in any of
    // the seven.
    if (f.text[i].empty() ? i < kRequired : !read_decimal(f.text[i], v)) return std::nullopt;
  }
  return f;
}

}  // namespace

// Fixed columns go first because only they can show a blank optional value: split at blanks, a
// later value would slide into its place. `problem` is written only on failure and describes the
// attempt at blanks. The fields returned view `line`.
std::optional<MoogFields> split_moog_line(std::string_view line, std::string* problem) {
  if (std::optional<MoogFields> f = fixed_columns(line)) return f;
  MoogFields f;
  std::size_t n = 0;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    const std::string_view token = line.substr(start, i - start);
    double v = 0.0;
    // Tested before the token is parsed or stored, which keeps `n` a valid index into kFieldNames
    // and text below. Even a trailing word is refused here as an eighth value.
    if (n == MoogFields::kCount) {
      if (problem) *problem = "more than seven values (a MOOG line holds at most seven)";
      return std::nullopt;
    }
    if (!read_decimal(token, v)) {
      if (problem) *problem = "column " + std::string(kFieldNames[n]) + ": malformed number '" + excerpt(token) + "'";
      return std::nullopt;
    }
    f.text[n++] = token;
  }
  if (n < kRequired) {
    if (problem) {
      *problem = std::to_string(n) + (n == 1 ? " value" : " values") +
                 ", where a MOOG line gives at least four (wavelength, species, excitation potential, log gf)";
    }
    return std::nullopt;
  }
  return f;
}

namespace {

class MoogReader {
 public:
  MoogReader(LineSource& source, const MoogOptions& options, LineSink& sink)
      : source_(source), options_(options), sink_(sink) {}

  void read() {
    std::string_view line;
    // The first line is the list's title, whatever it says, as MOOG reads it.
    if (!source_.next(line)) throw DataError(source_.name() + ": empty file, no MOOG line list");
    // Must be worked out now: the next call of next() invalidates the view of the title.
    const bool title_is_a_line = split_moog_line(line).has_value();
    while (source_.next(line)) {
      if (trim(line).empty()) continue;
      read_transition(line);
    }
    // A list without any transition has both counts at zero and is described as fixed columns.
    std::string kind = "MOOG line list, ";
    kind += fixed_ > 0 && spaced_ > 0 ? "fixed columns and separated by blanks"
            : spaced_ > 0            ? "separated by blanks"
                                     : "fixed columns";
    kind += options_.vacuum ? ", vacuum wavelengths" : ", air wavelengths above 200 nm";
    sink_.describe(kind);
    sink_.conventions(std::string(options_.vacuum ? "vacuum wavelengths" : "air wavelengths above 200 nm (vacuum below)") +
                      " in A, excitation energies in eV, log gf, van der Waals damping as log10 of gamma6 or an "
                      "ABO pair, species codes with the stage in tenths");
    if (title_is_a_line) {
      sink_.note("the first line reads as a transition, but a MOOG list's first line is its title: it is not packed, "
                 "as MOOG does not read it either");
    }
    if (in_wavenumbers_ > 0) {
      sink_.note(counted(in_wavenumbers_, "line") + " with an excitation potential above 50, read as cm^-1 as MOOG "
                 "reads it (such as " + first_in_wavenumbers_ + ")");
    }
    details_.note(sink_);
  }

 private:
  double number(const MoogFields& f, Field field) const {
    double v = 0.0;
    if (!read_decimal(f.text[field], v)) {
      source_.fail_column(kFieldNames[field], "malformed number '" + excerpt(f.text[field]) + "'");
    }
    return v;
  }

  void read_transition(std::string_view line) {
    std::string problem;
    const std::optional<MoogFields> fields = split_moog_line(line, &problem);
    if (!fields) source_.fail(problem);
    const MoogFields& f = *fields;
    // Counted before the species is looked at, so molecules left out below still count towards the
    // layout described.
    ++(f.fixed_columns ? fixed_ : spaced_);

    const std::string_view code = f.text[kSpecies];
    const std::optional<ListedSpecies> listed = split_listed_species(code);
    if (!listed) {
      source_.fail_column(kFieldNames[kSpecies], "'" + excerpt(code) + "' is not a species code such as 26.1 for Fe II");
    }
    // A molecule is skipped before its wavelength, energy and log gf are checked.
    if (listed->element == 0) {
      sink_.leave_out_molecule("molecule " + std::string(listed->number));
      return;
    }
    PhysicalLine l;
    l.input_line = source_.line_number();
    // The first decimal is the stage, 0 when there is none: 26.1 gives z 26 and stage 1, and 26
    // gives stage 0.
    l.species = {listed->element, listed->decimals.empty() ? 0 : listed->decimals[0] - '0'};
    // The stage counts electrons removed and at least one must remain: 1.0 passes, 1.1 is refused.
    if (l.species.stage >= l.species.z) {
      source_.fail_column(kFieldNames[kSpecies], "unknown species " + excerpt(code) + ": stage " +
                                                     std::to_string(l.species.stage) + " of an element with " +
                                                     std::to_string(l.species.z) + " electrons");
    }
    // Decimals after the first name an isotope unless they are all zeros: 56.1135 does, 26.10 does
    // not.
    if (listed->decimals.find_first_not_of('0', 1) != std::string_view::npos) details_.isotope(code);

    const double w = number(f, kWavelength);
    // Written as a negation so that NaN would be refused too.
    if (!(w > 0.0)) source_.fail_column(kFieldNames[kWavelength], "wavelength must be positive, got " + excerpt(f.text[kWavelength]));
    const double nm = to_nanometres(w, WavelengthUnit::kAngstrom);
    // 5000 A is 500 nm and is converted from air; 1500 A is 150 nm, below the band, and stays as
    // it is.
    l.vacuum_nm = options_.vacuum ? nm : vacuum_from_air_list(nm, kAirAbove200nm);
    const double ev = number(f, kExcitation);
    if (ev < 0.0) source_.fail_column(kFieldNames[kExcitation], "negative value " + excerpt(f.text[kExcitation]));
    l.lower_energy = ev * kWavenumbersPerElectronvolt;
    // Exactly 50 is still eV. 4.5 becomes about 36295 cm^-1, while a listed 36295 is kept
    // unchanged.
    if (ev > kHighestExcitationInEv) {
      l.lower_energy = ev;
      // Stored as a string, since the field's view does not outlive this line.
      if (in_wavenumbers_++ == 0) first_in_wavenumbers_ = excerpt(f.text[kExcitation]);
    }
    l.loggf = number(f, kLoggf);
    const double damping = f.text[kDamping].empty() ? 0.0 : number(f, kDamping);
    l.damping[2] = details_.gamma6(damping, l.species.z);

    // The sink names the quantity it cannot hold, which is mapped back to the column it came from;
    // anything but wavelength, log gf and lower energy is put down to the damping.
    if (const std::optional<PackedValue> bad = sink_.add(l)) {
      const Field field = *bad == PackedValue::kWavelength ? kWavelength
                          : *bad == PackedValue::kLoggf    ? kLoggf
                          : *bad == PackedValue::kLowerEnergy ? kExcitation
                                                              : kDamping;
      std::string shown = excerpt(f.text[field]);
      // The value out of range is the converted one, so it is shown beside the text it came from.
      if (field == kDamping) shown = scientific(l.damping[2], 3) + " (from " + shown + ")";
      source_.fail_column(kFieldNames[field], out_of_range_problem(*bad, shown));
    }
  }

  LineSource& source_;
  const MoogOptions& options_;
  LineSink& sink_;
  std::size_t fixed_ = 0;
  std::size_t spaced_ = 0;
  AtomicListDetails details_;
  std::size_t in_wavenumbers_ = 0;
  std::string first_in_wavenumbers_;
};

}  // namespace

void read_moog_lines(LineSource& source, const MoogOptions& options, LineSink& sink) {
  MoogReader(source, options, sink).read();
}

namespace {

// The next line of `head` (without its end), consumed.
std::string_view take_line(std::string_view& head) {
  // Without a line feed `end` is npos: substr then takes all that is left, and `head` becomes
  // empty, which ends the caller's loop.
  const std::size_t end = head.find('\n');
  const std::string_view line = head.substr(0, end);
  head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  return line;
}

// Folds only A to Z, independent of the locale.
bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(a) == lower(b);
         }) != text.end();
}

}  // namespace

// The first line that is not blank after the title decides alone; a head holding nothing but a
// title is no MOOG list.
bool shows_moog_list(std::string_view head) {
  const std::string_view title = take_line(head);
  for (const std::string_view column : {"wavelength_nm", "wavelength_a", "wavenumber_cm1"}) {
    if (contains_ignoring_case(title, column)) return false;
  }
  while (!head.empty()) {
    const std::string_view line = take_line(head);
    if (trim(line).empty()) continue;
    // The line may be cut at the end of the head; the whole of it is not needed to tell.
    return split_moog_line(line).has_value();
  }
  return false;
}

}  // namespace linex::util
