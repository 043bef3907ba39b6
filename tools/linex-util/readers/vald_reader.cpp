#include "linex-util/readers/vald_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/ascii.h"
#include "format/species.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/readers/abo_broadening.h"
#include "linex-util/readers/air_seam.h"
#include "linex-util/readers/atomic_mass.h"
#include "linex-util/readers/field_splitter.h"
#include "linex-util/readers/line_units.h"
#include "linex-util/readers/packed_range.h"
#include "linex-util/readers/vald_text.h"

namespace linex::util {

namespace {

enum class Role {
  kSpecies,
  kWavelength,
  kLowerEnergy,
  kUpperEnergy,
  kVmic,
  kLoggf,
  kJLower,
  kJUpper,
  kLande,
  kRad,
  kStark,
  kWaals,
  kDepth,
  kReference,
};

struct Column {
  Role role;
  std::string label;
};

// The labels read_labels() knows, for the message that names one it does not.
constexpr const char* kKnownLabels =
    "known: Elm Ion or Spec Ion, WL_air(A), WL_vac(A), WL_air(nm), WL_vac(nm), WL_vac(cm^-1), Excit(eV), "
    "Ex(eV), E_low(eV), E_up(eV) (or in cm^-1), log gf*, log gf, J lo, J up, Vmic, lower, upper, mean, factor, "
    "Rad., Stark, Waals, depth, Reference";

// H I lines carry these in place of Stark and van der Waals damping.
constexpr double kHydrogenStarkPlaceholder = 2.0;
constexpr double kHydrogenWaalsPlaceholder = 3.0;

class ValdReader {
 public:
  ValdReader(LineSource& source, LineSink& sink)
      : source_(source), sink_(sink), splitter_({',', '\'', false}), seam_(kAirAbove200nm, "the extract") {}

  void read() {
    std::string_view line;
    if (!next_nonblank(line)) throw DataError(source_.name() + ": empty file, no VALD extract");
    std::string warning;
    if (trim(line).starts_with("WARNING")) {
      warning = excerpt(trim(line), 200);
      if (!next_nonblank(line)) source_.fail("the extract ends after its WARNING line");
    }
    if (is_region_line(line)) {
      stellar_ = true;
      read_region_line(line);
      if (!next_nonblank(line)) source_.fail("the extract ends after its first line");
    }
    // One optional line of group labels, then the column labels.
    if (!is_label_line(line)) {
      if (trim(line).substr(0, 1) == "'" || !next_nonblank(line) || !is_label_line(line)) {
        source_.fail("no line of column labels (such as 'Elm Ion WL_air(A) Excit(eV) ...') in the VALD header");
      }
    }
    read_labels(line);

    bool closing_sections = false;
    while (source_.next(line)) {
      const std::string_view t = trim(line);
      if (t.empty()) continue;
      if (closing_sections) {
        if (looks_like_data(line)) {
          source_.fail("a line of data after the closing sections of the extract (several extracts in one input? "
                       "give each as an input of its own)");
        }
        read_closing(line);
        continue;
      }
      if (closing_line(line) != ClosingLine::kNone) {
        closing_sections = true;
        read_closing(line);
        continue;
      }
      std::optional<PhysicalLine> l = read_transition(line);
      if (long_layout_) skip_level_and_reference_lines();
      if (l) add_transition(*l);
    }
    seam_.finish();
    finish(warning, closing_sections);
  }

 private:
  // Refuses an extract cut short on its way, and notes what the summary should say about it.
  // Cut short: fewer lines than announced (or none at all), and no closing sections. An extract
  // VALD itself cut to its maximum (the WARNING) holds fewer lines than its first line counts, and
  // is whole as sent when its closing sections are there.
  void finish(const std::string& warning, bool closing_sections) {
    const bool fewer = warning.empty() && announced_ && transitions_ < *announced_;
    if (!closing_sections && (transitions_ == 0 || fewer)) {
      throw DataError(source_.name() + ": the extract is cut short: " + holdings() +
                      ", and it ends before its closing sections (model, abundances, references); fetch it again");
    }
    if (!warning.empty()) note("VALD cut this extract short ('" + warning + "'): lines beyond those are missing");
    if (warning.empty() && announced_ && *announced_ != transitions_) {
      note("the extract's first line announces " + std::to_string(*announced_) + " lines, but it holds " +
           std::to_string(transitions_) + (transitions_ < *announced_ ? ": it may be cut short" : ""));
    } else if (!closing_sections) {
      note("the extract ends without its closing sections (the references): it may be cut short");
    }
    for (const std::string& n : seam_.notes()) note(n);
    if (placeholder_lines_ > 0) {
      note("placeholder Stark and van der Waals damping of " + std::to_string(placeholder_lines_) + " H I " +
           (placeholder_lines_ == 1 ? "line" : "lines") + " packed as none");
    }
  }

 private:
  // "its first line announces 44 lines and it holds 12", for the messages about cut extracts;
  // `whole` says "whole lines".
  std::string holdings(bool whole = false) const {
    const std::string noun = whole ? "whole line" : "line";
    const std::string held = transitions_ == 0 ? "no " + noun : counted(transitions_, noun);
    if (!announced_) return "it holds " + held;
    return "its first line announces " + counted(*announced_, "line") + " and it holds " + held;
  }

  bool next_nonblank(std::string_view& line) {
    while (source_.next(line)) {
      if (!trim(line).empty()) return true;
    }
    return false;
  }

  void note(const std::string& text) { sink_.note(text); }

  // "6550.00000, 6575.00000, 44, 2766, 1.0, Wavelength region, lines selected, ...", or the five
  // numbers alone.
  static bool is_region_line(std::string_view line) {
    if (line.find("Wavelength region") != std::string_view::npos) return true;
    FieldSplitter fields;
    if (!fields.split(line) || fields.size() < 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
      if (!parse_decimal(fields[i])) return false;
    }
    return true;
  }

  // The third number of the region line is how many lines the extract holds.
  void read_region_line(std::string_view line) {
    FieldSplitter fields;
    if (fields.split(line) && fields.size() > 2) {
      const std::optional<double> n = parse_decimal(fields[2]);
      if (n && *n >= 0 && *n == std::floor(*n) && *n < 1e15) announced_ = static_cast<std::size_t>(*n);
    }
  }

  [[noreturn]] void fail_at(std::size_t line, const std::string& problem) const {
    throw DataError(source_.name() + ":" + std::to_string(line) + ": " + problem);
  }

  // Whether no line but blank ones follows (it consumes them: only for a message).
  bool nothing_follows() {
    std::string_view rest;
    return !next_nonblank(rest);
  }

  // The data line `line` was cut short: in the middle of the extract a problem of that line,
  // at its end a cut download.
  [[noreturn]] void fail_cut_line(const std::string& problem) {
    const std::size_t at = source_.line_number();
    if (nothing_follows()) {
      fail_at(at, "the extract ends inside this line (" + problem + "): it is cut short; " + holdings(true) +
                      "; fetch it again");
    }
    fail_at(at, problem + " (a line cut short?)");
  }

  void read_labels(std::string_view line) {
    const std::vector<std::string_view> tokens = tokens_of(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string_view t = tokens[i];
      const std::string_view after = i + 1 < tokens.size() ? tokens[i + 1] : std::string_view();
      const auto pair = [&](Role role) {
        columns_.push_back({role, std::string(t) + " " + std::string(after)});
        ++i;
      };
      if ((t == "Elm" || t == "Spec") && after == "Ion") {
        pair(Role::kSpecies);
      } else if (t == "log" && (after == "gf*" || after == "gf")) {
        pair(Role::kLoggf);
      } else if (t == "J" && after == "lo") {
        pair(Role::kJLower);
      } else if (t == "J" && after == "up") {
        pair(Role::kJUpper);
      } else if (t.starts_with("WL")) {
        read_wavelength_label(t);
      } else if (t.starts_with("Excit(") || t.starts_with("Ex(") || t.starts_with("E_low(")) {
        lower_energy_in_ev_ = energy_unit_is_ev(t);
        columns_.push_back({Role::kLowerEnergy, std::string(t)});
      } else if (t.starts_with("E_up(")) {
        upper_energy_in_ev_ = energy_unit_is_ev(t);
        columns_.push_back({Role::kUpperEnergy, std::string(t)});
      } else if (t == "Vmic") {
        columns_.push_back({Role::kVmic, std::string(t)});
      } else if (t == "lower" || t == "upper" || t == "mean" || t == "factor") {
        columns_.push_back({Role::kLande, std::string(t)});
      } else if (t == "Rad.") {
        columns_.push_back({Role::kRad, std::string(t)});
      } else if (t == "Stark") {
        columns_.push_back({Role::kStark, std::string(t)});
      } else if (t == "Waals") {
        columns_.push_back({Role::kWaals, std::string(t)});
      } else if (t == "depth") {
        columns_.push_back({Role::kDepth, std::string(t)});
      } else if (t == "Reference") {
        columns_.push_back({Role::kReference, std::string(t)});
      } else {
        source_.fail("unknown column label '" + excerpt(t) + "' (" + kKnownLabels + ")");
      }
    }
    for (const Role r : {Role::kSpecies, Role::kWavelength, Role::kLowerEnergy, Role::kLoggf, Role::kRad,
                         Role::kStark, Role::kWaals}) {
      const std::size_t n = count(r);
      if (n == 0) source_.fail("the column labels name no " + std::string(role_name(r)));
      if (n > 1) source_.fail("the column labels name the " + std::string(role_name(r)) + " twice");
    }
    long_layout_ = count(Role::kUpperEnergy) > 0 || count(Role::kJLower) > 0;
    // The reference is the last field of the short layout and may be missing; the long layout
    // has it on a line of its own.
    required_fields_ = columns_.size();
    if (!columns_.empty() && columns_.back().role == Role::kReference) --required_fields_;
    for (std::size_t c = 0; c < columns_.size(); ++c) index_[static_cast<std::size_t>(columns_[c].role)] = c;

    std::string kind = std::string("VALD extract ") + (stellar_ ? "stellar" : "all") + ", " +
                       (long_layout_ ? "long" : "short") + " layout, " + wavelength_label_;
    sink_.describe(kind);
    sink_.conventions(std::string(air_ ? "air wavelengths from 200 nm on (vacuum below)" : "vacuum wavelengths") +
                      " in " + wavelength_label_ + ", lower-level energies in " +
                      (lower_energy_in_ev_ ? "eV" : "cm^-1") + ", log gf, damping as log10 of gamma");
  }

  static const char* role_name(Role r) {
    switch (r) {
      case Role::kSpecies:
        return "species (Elm Ion)";
      case Role::kWavelength:
        return "wavelength (WL_air(A), WL_vac(nm), ...)";
      case Role::kLowerEnergy:
        return "lower-level energy (Excit(eV), E_low(cm^-1), ...)";
      case Role::kLoggf:
        return "log gf";
      case Role::kRad:
        return "radiative damping (Rad.)";
      case Role::kStark:
        return "Stark damping (Stark)";
      case Role::kWaals:
        return "van der Waals damping (Waals)";
      default:
        return "column";
    }
  }

  std::size_t count(Role r) const {
    std::size_t n = 0;
    for (const Column& c : columns_) n += c.role == r ? 1 : 0;
    return n;
  }

  // WL_air(A), WL_vac(A), WL_air(nm), WL_vac(nm), WL_vac(cm^-1).
  void read_wavelength_label(std::string_view t) {
    const bool air = t.starts_with("WL_air(");
    const bool vac = t.starts_with("WL_vac(");
    std::optional<WavelengthUnit> unit;
    if ((air || vac) && t.back() == ')') unit = wavelength_unit(t.substr(7, t.size() - 8));
    if (!unit || (air && *unit == WavelengthUnit::kWavenumber) || *unit == WavelengthUnit::kMicrometre ||
        (*unit == WavelengthUnit::kWavenumber && t != "WL_vac(cm^-1)")) {
      source_.fail("unknown column label '" + excerpt(t) +
                   "' (expected WL_air(A), WL_vac(A), WL_air(nm), WL_vac(nm) or WL_vac(cm^-1))");
    }
    air_ = air;
    wavelength_unit_ = *unit;
    wavelength_label_ = std::string(t);
    columns_.push_back({Role::kWavelength, std::string(t)});
  }

  // True for "(eV)", false for "(cm^-1)"; DataError for any other unit.
  bool energy_unit_is_ev(std::string_view t) {
    const std::size_t open = t.find('(');
    const std::string_view unit = t.substr(open);
    if (unit == "(eV)") return true;
    if (unit == "(cm^-1)") return false;
    source_.fail("unknown column label '" + excerpt(t) + "' (the energy unit must be (eV) or (cm^-1))");
  }

  std::string_view field(Role r) const { return splitter_[index_[static_cast<std::size_t>(r)]]; }
  const std::string& label(Role r) const { return columns_[index_[static_cast<std::size_t>(r)]].label; }

  // The vacuum wavelength (nm) the level energies of the current line give, when the extract
  // gives the upper level too (the long layout); `lower` in cm^-1.
  std::optional<double> levels_nm(double lower) const {
    if (!index_of(Role::kUpperEnergy)) return std::nullopt;
    const std::optional<double> upper = parse_decimal(field(Role::kUpperEnergy));
    if (!upper) return std::nullopt;
    const double difference = std::fabs((upper_energy_in_ev_ ? *upper * kWavenumbersPerElectronvolt : *upper) - lower);
    if (!(difference > 0.0)) return std::nullopt;
    return 1.0e7 / difference;
  }

  // The field index of role `r`, when the column labels name it.
  std::optional<std::size_t> index_of(Role r) const {
    if (count(r) == 0) return std::nullopt;
    return index_[static_cast<std::size_t>(r)];
  }

  double number(Role r) const {
    const std::optional<double> v = parse_decimal(field(r));
    if (!v) source_.fail_column(label(r), "malformed number '" + excerpt(field(r)) + "'");
    return *v;
  }

  // Splits the transition `line` into its fields: DataError for unbalanced quotes, and for fewer
  // fields than the column labels name or more that are not empty.
  void split_transition(std::string_view line) {
    if (!splitter_.split(line)) {
      // A reference opened but never closed: the reference field takes the rest of the line.
      FieldSplitter open({',', '\'', true});
      const bool reference = index_of(Role::kReference) && open.split(line) &&
                             open.size() == *index_of(Role::kReference) + 1 && open.quoted(open.size() - 1);
      if (reference) fail_cut_line("the reference has no closing quote");
      source_.fail("unbalanced quotes");
    }
    if (splitter_.size() < required_fields_) {
      fail_cut_line(std::to_string(splitter_.size()) + " fields, but the column labels name " +
                    std::to_string(required_fields_));
    }
    for (std::size_t i = columns_.size(); i < splitter_.size(); ++i) {
      if (!splitter_[i].empty()) source_.fail("more fields than the column labels name");
    }
  }

  // The three damping values of `l`, from Rad., Stark and Waals: log10 values, 0 for none, a
  // positive Waals an ABO pair, the placeholders of H I lines none.
  void read_damping(PhysicalLine& l) {
    const bool hydrogen = l.species.z == 1 && l.species.stage == 0;
    const double rad = number(Role::kRad);
    double stark = number(Role::kStark);
    double waals = number(Role::kWaals);
    bool placeholder = false;
    if (hydrogen && stark == kHydrogenStarkPlaceholder) {
      stark = 0.0;
      placeholder = true;
    }
    if (hydrogen && waals == kHydrogenWaalsPlaceholder) {
      waals = 0.0;
      placeholder = true;
    }
    if (placeholder) ++placeholder_lines_;
    l.damping[0] = rad == 0.0 ? 0.0 : std::pow(10.0, rad);
    l.damping[1] = stark == 0.0 ? 0.0 : std::pow(10.0, stark);
    // Every positive value is an ABO pair in VALD, so a value always comes back.
    l.damping[2] = van_der_waals_gamma6(waals, atomic_mass(l.species.z), kAboAboveInVald).value_or(0.0);
  }

  // The line of the transition `line`, not yet handed over (nothing for a molecule, left out).
  // In the long layout its values are checked here, so that a bad one is named at this line.
  std::optional<PhysicalLine> read_transition(std::string_view line) {
    split_transition(line);
    ++transitions_;
    data_line_ = source_.line_number();

    const std::string_view text = trim(field(Role::kSpecies));
    const std::optional<SpeciesText> species = split_species(text);
    if (!species) source_.fail_column(label(Role::kSpecies), "'" + excerpt(text) + "' is not a species such as 'Fe 1'");
    const std::optional<std::int32_t> z = element_of_symbol(species->name);
    if (!z) {
      if (!is_molecule(species->name)) {
        source_.fail_column(label(Role::kSpecies), "unknown species '" + excerpt(text) + "'");
      }
      sink_.leave_out_molecule(std::string(species->name));
      return std::nullopt;
    }
    PhysicalLine l;
    l.input_line = source_.line_number();
    l.species = {*z, species->ion - 1};
    if (l.species.stage >= l.species.z) {
      source_.fail_column(label(Role::kSpecies), "unknown species '" + excerpt(text) + "'");
    }

    const double w = number(Role::kWavelength);
    if (!(w > 0.0)) source_.fail_column(label(Role::kWavelength), "wavelength must be positive, got " + excerpt(field(Role::kWavelength)));
    const double nm = to_nanometres(w, wavelength_unit_);

    l.loggf = number(Role::kLoggf);
    const double energy = number(Role::kLowerEnergy);
    if (energy < 0.0) source_.fail_column(label(Role::kLowerEnergy), "negative value " + excerpt(field(Role::kLowerEnergy)));
    l.lower_energy = lower_energy_in_ev_ ? energy * kWavenumbersPerElectronvolt : energy;
    l.vacuum_nm = air_ ? seam_.vacuum_nm(nm, levels_nm(l.lower_energy)) : nm;

    read_damping(l);

    if (long_layout_) {
      if (const std::optional<PackedValue> bad = sink_.unpackable(l)) fail_value(*bad, l);
    }
    return l;
  }

  // Hands `l` over with the references of its reference field (the last field of the short
  // layout, the fourth line of the long one).
  void add_transition(PhysicalLine& l) {
    std::string_view field;
    if (long_layout_) {
      field = reference_line_;
    } else if (const std::optional<std::size_t> at = index_of(Role::kReference); at && *at < splitter_.size()) {
      field = splitter_[*at];
    }
    const std::span<const CitedQuantity> quantities =
        long_layout_ ? std::span<const CitedQuantity>(kLongQuantities) : std::span<const CitedQuantity>(kShortQuantities);
    citations_ = {};
    const std::vector<ValdReference> refs = vald_references(field, quantities.size());
    for (std::size_t i = 0; i < refs.size(); ++i) citations_.add(quantities[i], refs[i].number, refs[i].code);
    l.citations = &citations_;
    if (const std::optional<PackedValue> bad = sink_.add(l)) fail_value(*bad, l);
  }

  // A line of the closing sections: the remark on isotopic scaling, and the entries of the
  // References section.
  void read_closing(std::string_view line) {
    const ClosingLine part = closing_line(line);
    if (part == ClosingLine::kReferences) in_references_ = true;
    if (part == ClosingLine::kRemark) {
      if (const std::optional<bool> scaled = vald_isotopic_scaling(trim(line))) sink_.isotopic_scaling(*scaled);
    }
    if (in_references_ && part == ClosingLine::kNone) {
      if (const auto entry = vald_reference_entry(line)) sink_.reference_text(entry->first, std::string(entry->second));
    }
  }

  [[noreturn]] void fail_value(PackedValue bad, const PhysicalLine& l) const {
    switch (bad) {
      case PackedValue::kWavelength:
        source_.fail_column(label(Role::kWavelength), out_of_range_problem(bad, excerpt(field(Role::kWavelength))));
      case PackedValue::kLoggf:
        source_.fail_column(label(Role::kLoggf), out_of_range_problem(bad, excerpt(field(Role::kLoggf))));
      case PackedValue::kLowerEnergy:
        source_.fail_column(label(Role::kLowerEnergy), out_of_range_problem(bad, scientific(l.lower_energy, 3) + " cm^-1"));
      default: {
        const std::size_t i = static_cast<std::size_t>(bad) - static_cast<std::size_t>(PackedValue::kDamping1);
        const Role role = i == 0 ? Role::kRad : i == 1 ? Role::kStark : Role::kWaals;
        source_.fail_column(label(role), out_of_range_problem(bad, scientific(l.damping[i], 3) + " (from " +
                                                                       excerpt(field(role)) + ")"));
      }
    }
  }

  // The long layout's lower-level, upper-level and reference lines after a data line. The
  // reference is quoted, and closed.
  void skip_level_and_reference_lines() {
    static constexpr const char* kWhat[] = {"lower-level", "upper-level", "reference"};
    for (const char* what : kWhat) {
      std::string_view line;
      if (!source_.next(line)) {
        --transitions_;  // not whole
        fail_at(data_line_, std::string("the extract ends before the ") + what +
                                " line of this transition (long layout: four lines per transition): it is cut short; " +
                                holdings(true) + "; fetch it again");
      }
      if (what != kWhat[2] && looks_like_data(line)) {
        source_.fail(std::string("expected the ") + what + " line of the transition at line " +
                     std::to_string(data_line_) + ", found a line of data (long layout: four lines per transition)");
      }
      if (what == kWhat[2]) {
        reference_line_.clear();
        if (!trim(line).empty() && trim(line).front() == '\'') {
          if (!reference_splitter_.split(trim(line))) {
            --transitions_;  // not whole
            fail_cut_line("the reference has no closing quote");
          }
          if (reference_splitter_.size() > 0) reference_line_ = std::string(reference_splitter_[0]);
        }
      }
    }
  }

  // A quoted species ('Fe 1') followed by a number: the first line of a transition.
  static bool looks_like_data(std::string_view line) {
    FieldSplitter fields({',', '\'', true});
    if (!fields.split(line) || fields.size() < 3 || !fields.quoted(0) || !parse_decimal(fields[1])) return false;
    return split_species(fields[0]).has_value();
  }

  // The quantities a reference field cites, in the order of the extract's columns.
  static constexpr CitedQuantity kShortQuantities[] = {
      CitedQuantity::kWavelength, CitedQuantity::kLowerEnergy, CitedQuantity::kLoggf, CitedQuantity::kRadiative,
      CitedQuantity::kStark,      CitedQuantity::kWaals,       CitedQuantity::kLande};
  static constexpr CitedQuantity kLongQuantities[] = {
      CitedQuantity::kWavelength, CitedQuantity::kLoggf,      CitedQuantity::kLowerEnergy,
      CitedQuantity::kUpperEnergy, CitedQuantity::kLowerLande, CitedQuantity::kUpperLande,
      CitedQuantity::kRadiative,  CitedQuantity::kStark,      CitedQuantity::kWaals};

  LineSource& source_;
  LineSink& sink_;
  FieldSplitter splitter_;
  FieldSplitter reference_splitter_{{',', '\'', false}};
  std::string reference_line_;  // the long layout's reference field, of the transition last read
  LineCitations citations_;
  bool in_references_ = false;
  bool stellar_ = false;
  bool long_layout_ = false;
  std::optional<std::size_t> announced_;
  std::vector<Column> columns_;
  std::size_t index_[static_cast<std::size_t>(Role::kReference) + 1] = {};
  std::size_t required_fields_ = 0;
  bool air_ = false;
  WavelengthUnit wavelength_unit_ = WavelengthUnit::kAngstrom;
  std::string wavelength_label_;
  bool lower_energy_in_ev_ = true;
  bool upper_energy_in_ev_ = true;
  AirSeam seam_;
  std::size_t transitions_ = 0;
  std::size_t placeholder_lines_ = 0;
  std::size_t data_line_ = 0;
};

}  // namespace

void read_vald_lines(LineSource& source, LineSink& sink) { ValdReader(source, sink).read(); }

bool shows_vald_extract(std::string_view line) {
  const auto has = [&](std::string_view s) { return line.find(s) != std::string_view::npos; };
  // A label line whose wavelength label is not VALD's is still an extract's: read as one, the
  // label is named.
  return line.substr(0, 7) == "WARNING" || has("Wavelength region") || has("WL_air(") || has("WL_vac(") ||
         opens_with_species_labels(line);
}

}  // namespace linex::util
