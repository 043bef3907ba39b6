/*
 * Turns the rows of a delimited text table into physical lines for a sink. A Parser is built once
 * from the header, which fixes the delimiter, the position of each known column and the row width;
 * each call to read_rows then works on its own copy, so the header must be read before the rows. A
 * row is split, converted to vacuum nm and cm^-1, and either added to the sink or left out with a
 * reason. Bad cells raise errors through the source, except some species codes, which are held in
 * the copy's counts until later rows settle them.
 */
#include "linex-util/readers/csv_line_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/readers/field_splitter.h"
#include "linex-util/readers/line_units.h"
#include "linex-util/readers/packed_range.h"

namespace linex::util {

namespace {

// The values index kNames, columns_ and names_, so the order here must match kNames. The three
// damping columns must stay consecutive, because read_row reaches them as kDamp1 + i.
enum Column {
  kWavelengthNm,
  kWavelengthA,
  kWavenumber,
  kSpecies,
  kLoggf,
  kEnergyCm1,
  kEnergyEv,
  kDamp1,
  kDamp2,
  kDamp3,
  kSelect,
  kReference,
  kColumnCount
};

constexpr std::array<const char*, kColumnCount> kNames = {
    "wavelength_nm", "wavelength_a", "wavenumber_cm1", "species", "loggf", "elo_cm1",
    "elo_ev",        "damp1",        "damp2",          "damp3",   "select", "reference"};
// These columns are accepted and never read, but they still count towards the row width.
constexpr std::array<const char*, 3> kIgnoredNames = {"record", "gf", "ispx"};

constexpr const char* kExpectedColumns =
    "wavelength_nm (or wavelength_a or wavenumber_cm1), species, loggf, elo_cm1 (or elo_ev), and optionally "
    "damp1, damp2, damp3, select and reference";

// Marks a column the header does not name. Position 0 is a real column, so it cannot serve for
// this.
constexpr std::size_t kAbsent = SIZE_MAX;

// Folds ASCII letters only. The sizes are compared first, which keeps std::equal from reading past
// the end of b.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool is_comment_or_blank(std::string_view line) {
  const std::string_view t = trim(line);
  return t.empty() || t.front() == '#';
}

// Tab when the header holds one, else semicolon when it holds one and no comma, else comma.
char delimiter_of(std::string_view header) {
  if (header.find('\t') != std::string_view::npos) return '\t';
  if (header.find(';') != std::string_view::npos && header.find(',') == std::string_view::npos) return ';';
  return ',';
}

}  // namespace

// The header's layout and the reading of rows; copied for each part of a file read alongside.
class CsvReader::Parser {
 public:
  Parser(LineSource& source, const CsvOptions& options) : source_(&source), options_(options) {
    std::string_view line;
    // Testing found first stops the loop without another call to next, so line still holds the
    // header and the first row stays unread.
    bool found = false;
    while (!found && source.next(line)) found = !is_comment_or_blank(line);
    if (!found) throw DataError(source.name() + ": no header line naming the columns");
    splitter_ = FieldSplitter({delimiter_of(line), '"', false});
    read_header(line);
  }

  bool wavelengths_in_nm() const { return wavelength_ == kWavelengthNm; }

  void read_rows(LineSource& source, LineSink& sink) {
    // Errors and line numbers must come from the part being read now, not from the source that
    // gave the header.
    source_ = &source;
    sink_ = &sink;
    sink.conventions(std::string(wavelength_ == kWavenumber ? "vacuum wavenumbers in cm^-1"
                                 : options_.air               ? "air wavelengths above 200 nm (vacuum below)"
                                                              : "vacuum wavelengths") +
                     (wavelength_ == kWavelengthA ? " in A" : wavelength_ == kWavelengthNm ? " in nm" : "") +
                     ", lower-level energies in " + (energy_ == kEnergyEv ? "eV" : "cm^-1") +
                     ", log gf, damping as gamma, species codes with the stage in " +
                     (tenths() ? "tenths" : "hundredths"));
    std::string_view line;
    // A held code's line is the first bad one: it fails once a code without a place in tenths
    // shows the list is not refused, or a later line fails.
    bool failed = false;
    try {
      while (!failed && source.next(line)) {
        if (is_comment_or_blank(line)) continue;
        read_row(line);
        failed = codes_.held_line != 0 && !codes_.all_placed_in_tenths;
      }
    } catch (const DataError&) {
      // An error after a held code gives way to the held one, which lies earlier in the list;
      // without a held code it passes on unchanged.
      if (codes_.held_line == 0) throw;
      failed = true;
    }
    if (failed) throw DataError(*held_species_code_error(source.name(), codes_));
    // Reached also with a held code when every code counted had a place in tenths; the counts
    // carry it to the sink, since this part alone cannot settle it.
    sink.count_species_codes(codes_);
  }

 private:
  void split(std::string_view line) {
    if (!splitter_.split(line)) source_->fail("unbalanced quotes");
  }

  void read_header(std::string_view line) {
    split(line);
    columns_.fill(kAbsent);
    width_ = splitter_.size();
    for (std::size_t i = 0; i < width_; ++i) {
      const std::string_view name = splitter_[i];
      const auto known = std::find_if(kNames.begin(), kNames.end(), [&](const char* n) { return equal_ignoring_case(name, n); });
      if (known != kNames.end()) {
        // The position of the match in kNames is the Column value itself.
        const auto c = static_cast<std::size_t>(known - kNames.begin());
        if (columns_[c] != kAbsent) source_->fail_column(excerpt(name), "column named twice");
        columns_[c] = i;
        // Keeps the header's own spelling, so that errors name the column as the user wrote it.
        names_[c] = std::string(name);
        continue;
      }
      if (std::none_of(kIgnoredNames.begin(), kIgnoredNames.end(), [&](const char* n) { return equal_ignoring_case(name, n); })) {
        source_->fail_column(excerpt(name), std::string("unknown column (expected ") + kExpectedColumns + ")");
      }
    }
    wavelength_ = one_of({kWavelengthNm, kWavelengthA, kWavenumber});
    energy_ = one_of({kEnergyCm1, kEnergyEv});
    // names_ is empty for a column that is absent, hence the name from kNames in this error.
    for (const Column c : {kSpecies, kLoggf}) {
      if (columns_[c] == kAbsent) source_->fail_column(kNames[c], "missing column");
    }
  }

  // The one column of `alternatives` the header names.
  Column one_of(std::initializer_list<Column> alternatives) {
    // Two alternatives in one header are an error, since they could disagree. When none is there,
    // the error names only the first of them.
    std::optional<Column> found;
    for (const Column c : alternatives) {
      if (columns_[c] == kAbsent) continue;
      if (found) source_->fail_column(names_[c], "the header already names " + names_[*found] + " for the same quantity");
      found = c;
    }
    if (!found) source_->fail_column(kNames[*alternatives.begin()], "missing column");
    return *found;
  }

  // The column must be present: kAbsent would index far past the fields. The view holds only until
  // the next split.
  std::string_view text(Column c) const { return splitter_[columns_[c]]; }

  double number(Column c) const {
    const std::optional<double> v = parse_decimal(text(c));
    if (!v) source_->fail_column(names_[c], "malformed number '" + excerpt(text(c)) + "'");
    return *v;
  }

  double non_negative(Column c) const {
    const double v = number(c);
    if (v < 0.0) source_->fail_column(names_[c], "negative value " + excerpt(text(c)));
    return v;
  }

  // The row's vacuum wavelength in nm, from its wavelength or wavenumber column.
  double vacuum_nm() const {
    const double w = number(wavelength_);
    // Written as a negated test so that NaN is refused too; w <= 0.0 would let it through.
    if (!(w > 0.0)) source_->fail_column(names_[wavelength_], "wavelength must be positive, got " + excerpt(text(wavelength_)));
    double nm = w;
    if (wavelength_ == kWavelengthA) nm = to_nanometres(w, WavelengthUnit::kAngstrom);
    if (wavelength_ == kWavenumber) nm = to_nanometres(w, WavelengthUnit::kWavenumber);
    // The air conversion works on nm, so it follows the change of unit: 5000 A becomes 500 nm and
    // then its vacuum value. Wavenumbers are vacuum already and skip it.
    if (options_.air && wavelength_ != kWavenumber) nm = vacuum_from_air_list(nm, kAirAbove200nm);
    return nm;
  }

  void read_row(std::string_view line) {
    split(line);
    // Equal widths keep every position in columns_ within the row's fields.
    if (splitter_.size() != width_) {
      source_->fail(std::to_string(splitter_.size()) + " fields, but the header names " + std::to_string(width_) + " columns");
    }
    PhysicalLine l;
    l.input_line = source_->line_number();
    l.vacuum_nm = vacuum_nm();

    const std::string_view code = text(kSpecies);
    const std::optional<Species> species = species_of(code);
    if (!species) return;  // held: read no further
    l.species = *species;

    // An empty cell is only remembered here and acted on after the other cells are read, so a
    // malformed value further on still fails the row even if it would be left out.
    const bool has_loggf = !text(kLoggf).empty();
    if (has_loggf) l.loggf = number(kLoggf);
    const bool has_energy = !text(energy_).empty();
    if (has_energy) {
      l.lower_energy = non_negative(energy_);
      if (energy_ == kEnergyEv) l.lower_energy *= kWavenumbersPerElectronvolt;
    }
    // A damping column left out, or a cell left empty, is no damping value: 0, as in the packed
    // format.
    for (std::size_t i = 0; i < kDampingValues; ++i) {
      const auto c = static_cast<Column>(kDamp1 + i);
      l.damping[i] = columns_[c] == kAbsent || text(c).empty() ? 0.0 : non_negative(c);
    }
    if (columns_[kSelect] != kAbsent) {
      const std::string_view s = text(kSelect);
      if (s != "0" && s != "1") source_->fail_column(names_[kSelect], "must be 0 or 1, got '" + excerpt(s) + "'");
      l.selected = s == "1";
    }
    // A reference column cites a source for the whole line, kept in the list's sources file.
    if (columns_[kReference] != kAbsent) {
      // The line points to this member, which the next row overwrites, so the pointer serves only
      // for this row's call to the sink.
      citations_ = {};
      citations_.add(CitedQuantity::kLine, 0, trim(text(kReference)));
      l.citations = &citations_;
    }

    // The first reason that applies is the one reported. 26.1 read in hundredths is stage 10 of
    // element 26, a possible ion, so species_of accepts it; it is left out here if species_row
    // finds nothing for it.
    if (!tenths() && !species_row(l.species) && written_in_tenths(code)) {
      sink_->leave_out(LeftOutReason::kStageInTenths, l.species);
    } else if (!has_loggf) {
      sink_->leave_out(LeftOutReason::kNoLoggf, l.species);
    } else if (!has_energy) {
      sink_->leave_out(LeftOutReason::kNoLowerEnergy, l.species);
    } else if (const std::optional<PackedValue> bad = sink_->add(l)) {
      // The sink tells which value does not fit the packed format; the error then quotes the cell
      // as written, before any conversion of units.
      const Column c = column_of(*bad);
      source_->fail_column(names_[c], out_of_range_problem(*bad, excerpt(text(c))));
    }
  }

  bool tenths() const { return options_.species_convention == SpeciesConvention::kTenths; }

  // The species code `code` in the list's convention; DataError for one that names none, or
  // nullopt when that error is held (CsvOptions::convention_named).
  std::optional<Species> species_of(std::string_view code) {
    if (tenths()) {
      const std::optional<Species> s = parse_tenths_species_code(code);
      // The stage is the ion's charge, so it may equal z but not exceed it: 1.1 passes and 1.2
      // fails.
      if (!s || s->stage > s->z) {
        source_->fail_column(names_[kSpecies], "'" + excerpt(code) +
                                                   "' is not a species code with the stage in tenths such as 26.1 for Fe "
                                                   "II (--species-convention tenths)");
      }
      return *s;
    }
    const std::optional<Species> species = parse_species_code(code);
    if (!species) source_->fail_column(names_[kSpecies], "'" + excerpt(code) + "' is not a species code such as 26.01");
    if (species->stage > species->z) {
      std::string problem = "unknown species " + excerpt(code) + ": stage " + std::to_string(species->stage) +
                            " of an element with " + std::to_string(species->z) + " electrons";
      // For example 6.1 reads as stage 10 of an element with 6 electrons, which cannot be, while
      // in tenths it is stage 1.
      if (written_in_tenths(code)) {
        problem += " (" + stage_in_tenths_hint(*species) + ", as --species-convention tenths reads " + excerpt(code) + ")";
      }
      // Counting comes before the test below, which needs all_placed_in_tenths to take this code
      // into account.
      count_species_code(code, *species, codes_);
      if (options_.convention_named || !codes_.all_placed_in_tenths) source_->fail_column(names_[kSpecies], problem);
      // Only the first held code keeps its line and message; later ones are counted and skipped.
      if (codes_.held_line == 0) {
        codes_.held_line = source_->line_number();
        codes_.held_problem = "column " + names_[kSpecies] + ": " + problem;
      }
      return std::nullopt;
    }
    count_species_code(code, *species, codes_);
    return *species;
  }

  // A code with one digit after the point, such as 26.1: stage 10, where 26.01 was likely meant.
  static bool written_in_tenths(std::string_view code) {
    const std::size_t point = code.find('.');
    // True for 26.1 (point at 2, size 4), false for 26.01 and 26.10. A final 0 is excluded because
    // 26.0 is the neutral atom in either convention.
    return point != std::string_view::npos && code.size() == point + 2 && code.back() != '0';
  }

  // Wavelength and energy map to whichever alternative the header chose, so the error names a
  // column that exists.
  Column column_of(PackedValue v) const {
    switch (v) {
      case PackedValue::kWavelength:
        return wavelength_;
      case PackedValue::kLoggf:
        return kLoggf;
      case PackedValue::kLowerEnergy:
        return energy_;
      case PackedValue::kDamping1:
        return kDamp1;
      case PackedValue::kDamping2:
        return kDamp2;
      case PackedValue::kDamping3:
        return kDamp3;
    }
    return kLoggf;
  }

  LineSource* source_ = nullptr;
  CsvOptions options_;
  LineSink* sink_ = nullptr;
  FieldSplitter splitter_;
  // Position of each Column in a row, or kAbsent.
  std::array<std::size_t, kColumnCount> columns_{};
  LineCitations citations_;  // of the row being read
  std::array<std::string, kColumnCount> names_ = {};
  std::size_t width_ = 0;
  Column wavelength_ = kWavelengthNm;
  Column energy_ = kEnergyCm1;
  SpeciesCodeCounts codes_;  // of the rows read by this copy
};

CsvReader::CsvReader(LineSource& source, const CsvOptions& options)
    : parser_(std::make_unique<Parser>(source, options)) {}

// Defined here because unique_ptr needs the complete Parser to delete it, and the header only
// declares that class.
CsvReader::~CsvReader() = default;

void CsvReader::read_rows(LineSource& source, LineSink& sink) const {
  // The copy gives each call its own splitter, citations and code counts, so parts read on
  // different threads share no changing state of the parser.
  Parser parser = *parser_;
  parser.read_rows(source, sink);
}

std::optional<std::string> CsvReader::closing_note(double shortest_packed_nm) const {
  // Optical and near-infrared lists in Angstrom read as nm lie beyond 2 um; a list of only such
  // lines in nm is rare enough to ask.
  constexpr double kAngstromSuspect = 2000.0;  // nm
  // The shortest wavelength stands for the whole list: 5000 A lines under wavelength_nm give 5000
  // and earn the note, while a single line at 500 nm prevents it. Exactly 2000 nm gives none.
  if (!parser_->wavelengths_in_nm() || !std::isfinite(shortest_packed_nm) || shortest_packed_nm <= kAngstromSuspect) {
    return std::nullopt;
  }
  return "every wavelength lies above " + std::to_string(static_cast<int>(kAngstromSuspect)) +
         " nm: if the list gives Angstrom, name its column wavelength_A";
}

}  // namespace linex::util
