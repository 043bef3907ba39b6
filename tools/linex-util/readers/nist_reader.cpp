#include "linex-util/readers/nist_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/readers/air_seam.h"
#include "linex-util/readers/field_splitter.h"
#include "linex-util/readers/line_units.h"
#include "linex-util/readers/multiplet_totals.h"
#include "linex-util/readers/packed_range.h"

namespace linex::util {

namespace {

constexpr std::size_t kAbsent = SIZE_MAX;
// gf = kGfPerAki lambda^2 g_k A_ki, lambda in Angstrom, A_ki in s^-1.
constexpr double kGfPerAki = 1.4992e-16;

// A wavelength column: which, where and in what, and the column of its uncertainty (in the same
// unit).
struct WavelengthColumn {
  std::size_t index = kAbsent;
  bool air = false;
  WavelengthUnit unit = WavelengthUnit::kNanometre;
  std::size_t uncertainty = kAbsent;
};

// The columns that name a row's two levels, in this order.
enum LevelColumn { kConfLower, kTermLower, kJLower, kConfUpper, kTermUpper, kJUpper, kLevelColumns };
constexpr const char* kLevelColumnNames[kLevelColumns] = {"conf_i", "term_i", "J_i", "conf_k", "term_k", "J_k"};

// A text value without the ="..." that NIST's CSV output wraps around values.
std::string_view plain_text(std::string_view v) {
  v = trim(v);
  if (v.size() >= 3 && v.starts_with("=\"") && v.ends_with("\"")) v = trim(v.substr(2, v.size() - 3));
  return v;
}

class NistReader {
 public:
  NistReader(LineSource& source, const NistOptions& options, LineSink& sink)
      : source_(source), options_(options), sink_(sink), seam_(kAir200To2000nm, "the table") {
    levels_.fill(kAbsent);
  }

  void read() {
    std::string_view line;
    bool found = false;
    while (!found && source_.next(line)) found = !trim(line).empty();
    if (!found) throw DataError(source_.name() + ": no header line naming the columns");
    splitter_ = FieldSplitter({line.find('\t') != std::string_view::npos ? '\t' : ',', '"', false});
    read_header(line);
    while (source_.next(line)) {
      if (trim(line).empty()) continue;
      if (!splitter_.split(line)) source_.fail("unbalanced quotes");
      if (splitter_.size() > 0 && splitter_[0] == first_name_) continue;  // the header again
      read_row();
    }
    seam_.finish();
    for (const std::string& n : seam_.notes()) sink_.note(n);
    settle_multiplet_totals();
    if (observed_.index != kAbsent && ritz_.index != kAbsent) {
      sink_.note("wavelengths: " + std::to_string(from_observed_) + " observed, " + std::to_string(from_ritz_) +
                 " Ritz (where a row gives both with their uncertainties, the more precise one; otherwise the "
                 "observed one)");
    }
  }

 private:
  void read_header(std::string_view line) {
    if (!splitter_.split(line)) source_.fail("unbalanced quotes");
    first_name_ = std::string(splitter_[0]);
    for (std::size_t i = 0; i < splitter_.size(); ++i) {
      const std::string_view name = splitter_[i];
      names_.push_back(excerpt(name));
      if (name.rfind("obs_wl_", 0) == 0) {
        set_wavelength(observed_, name.substr(7), i);
      } else if (name.rfind("ritz_wl_", 0) == 0) {
        set_wavelength(ritz_, name.substr(8), i);
      } else if (name == "unc_obs_wl") {
        set(observed_.uncertainty, i);
      } else if (name == "unc_ritz_wl") {
        set(ritz_.uncertainty, i);
      } else if (name == "g_i") {
        set(gi_, i);
      } else if (name == "element") {
        set(element_, i);
      } else if (name == "sp_num") {
        set(sp_num_, i);
      } else if (name == "log_gf") {
        set(loggf_, i);
      } else if (name == "g_k") {
        set(gk_, i);
      } else if (name == "tp_ref") {
        set(tp_ref_, i);
      } else if (name == "line_ref") {
        set(line_ref_, i);
      } else if (name.rfind("Aki", 0) == 0) {
        if (name == "Aki(s^-1)") {
          aki_scale_ = 1.0;
        } else if (name == "Aki(10^8 s^-1)") {
          aki_scale_ = 1.0e8;
        } else {
          source_.fail_column(excerpt(name), "unknown unit (expected Aki(s^-1) or Aki(10^8 s^-1))");
        }
        set(aki_, i);
      } else if (name.rfind("Ei(", 0) == 0) {
        ei_scale_ = energy_scale(name, "Ei");
        set(ei_, i);
      } else if (name.rfind("Ek(", 0) == 0) {
        ek_scale_ = energy_scale(name, "Ek");
        set(ek_, i);
      } else {
        for (std::size_t c = 0; c < kLevelColumns; ++c) {
          if (name == kLevelColumnNames[c]) set(levels_[c], i);
        }
      }
    }
    // Rows for whole multiplets are told by their J; only a table that names both can have them.
    multiplets_ = levels_[kJLower] != kAbsent && levels_[kJUpper] != kAbsent;
    if (observed_.index == kAbsent && ritz_.index == kAbsent) {
      source_.fail("no wavelength column (obs_wl_vac(nm), obs_wl_air(nm), ritz_wl_vac(nm) or ritz_wl_air(nm))");
    }
    if (ei_ == kAbsent) source_.fail("no lower-level energy column (Ei(cm-1) or Ei(eV))");
    if (loggf_ == kAbsent && (aki_ == kAbsent || gk_ == kAbsent)) {
      source_.fail("no log_gf column, nor Aki with g_k to compute gf from");
    }
    if ((element_ == kAbsent) != (sp_num_ == kAbsent)) {
      source_.fail_column(element_ == kAbsent ? "sp_num" : "element", "names the spectrum only in half (element and sp_num go together)");
    }
    const bool one_spectrum = element_ == kAbsent;
    if (!one_spectrum && options_.species) {
      sink_.note("--species not used: the table names the spectrum of each line (element, sp_num)");
    }
    if (one_spectrum && !options_.species) {
      throw DataError(source_.name() +
                      ": a NIST table of one spectrum (it has no element and sp_num columns): name its species with "
                      "--species, e.g. --species 26.01 for Fe II");
    }
    std::string kind = "NIST ASD table, ";
    kind += one_spectrum ? species_name(*options_.species) + " (from --species)" : "several spectra";
    const bool air = (observed_.index != kAbsent && observed_.air) || (ritz_.index != kAbsent && ritz_.air);
    kind += air ? ", air wavelengths from 200 to 2000 nm" : ", vacuum wavelengths";
    sink_.describe(kind);
    sink_.conventions(std::string(air ? "air wavelengths from 200 to 2000 nm (vacuum outside)" : "vacuum wavelengths") +
                      " in the unit of their column, lower-level energies in " + (ei_scale_ == 1.0 ? "cm^-1" : "eV") +
                      ", log gf (or gf from Aki and g_k)");
  }

  // cm^-1 per unit of the energy column `name` (prefix "Ei" or "Ek"): "(cm-1)" or "(eV)".
  double energy_scale(std::string_view name, const std::string& prefix) {
    if (name == prefix + "(cm-1)") return 1.0;
    if (name == prefix + "(eV)") return kWavenumbersPerElectronvolt;
    source_.fail_column(excerpt(name), "unknown unit (expected " + prefix + "(cm-1) or " + prefix + "(eV))");
  }

  void set(std::size_t& column, std::size_t i) {
    if (column != kAbsent) source_.fail_column(excerpt(splitter_[i]), "column named twice");
    column = i;
  }

  // `rest` is what follows "obs_wl_" or "ritz_wl_": "vac(nm)", "air(A)", ...
  void set_wavelength(WavelengthColumn& column, std::string_view rest, std::size_t i) {
    const std::string_view name = splitter_[i];
    const bool air = rest.rfind("air(", 0) == 0;
    const bool vac = rest.rfind("vac(", 0) == 0;
    std::optional<WavelengthUnit> unit;
    if ((air || vac) && rest.back() == ')') unit = wavelength_unit(rest.substr(4, rest.size() - 5));
    if (!unit || *unit == WavelengthUnit::kWavenumber) {
      source_.fail_column(excerpt(name), "unknown wavelength column (expected the medium air or vac and the unit nm, A or um, "
                                "as in obs_wl_vac(nm))");
    }
    if (column.index != kAbsent) source_.fail_column(excerpt(name), "a second column of this wavelength");
    column.index = i;
    column.air = air;
    column.unit = *unit;
  }

  // Field `column` without the marks NIST sets around and in values; empty for an absent column.
  std::string_view value(std::size_t column) {
    if (column == kAbsent) return {};
    if (column >= splitter_.size()) {
      source_.fail(std::to_string(splitter_.size()) + " fields, but the header names " + std::to_string(names_.size()) + " columns");
    }
    cleaned_.clear();
    for (const char c : splitter_[column]) {
      if (c == '[' || c == ']' || c == '(' || c == ')' || c == '?' || c == '+' || c == '=' || c == '"' || c == ' ') continue;
      cleaned_ += c;
    }
    return cleaned_;
  }

  // The number in field `column`, nullopt when it is empty.
  std::optional<double> number(std::size_t column) {
    const std::string_view text = value(column);
    if (text.empty()) return std::nullopt;
    const std::optional<double> v = parse_decimal(text);
    if (!v) source_.fail_column(names_[column], "malformed number '" + excerpt(splitter_[column]) + "'");
    return v;
  }

  // The vacuum wavelength (nm) the row's level energies give, when it has both; `ei` its lower
  // energy as written.
  std::optional<double> levels_nm(std::optional<double> ei) {
    if (!ei || ek_ == kAbsent || ek_ >= splitter_.size()) return std::nullopt;
    const std::string_view text = value(ek_);
    double ek = 0.0;
    if (!read_decimal(text, ek)) return std::nullopt;
    const double difference = std::fabs(ek * ek_scale_ - *ei * ei_scale_);
    if (!(difference > 0.0)) return std::nullopt;
    return 1.0e7 / difference;
  }

  Species species() {
    if (element_ == kAbsent) return *options_.species;
    const std::string symbol = excerpt(value(element_));
    const std::optional<std::int32_t> z = element_of_symbol(symbol);
    if (!z) source_.fail_column(names_[element_], "unknown element '" + symbol + "'");
    const std::string spectrum = excerpt(value(sp_num_));
    const std::optional<double> n = parse_decimal(spectrum);
    if (!n || *n != std::floor(*n) || *n < 1.0 || *n > static_cast<double>(*z)) {
      source_.fail_column(names_[sp_num_], "'" + spectrum + "' is no spectrum number of " + symbol + " (1 to " +
                                               std::to_string(*z) + ")");
    }
    return {*z, static_cast<std::int32_t>(*n) - 1};
  }

  // The wavelength column a row's wavelength is taken from: where the row gives both with their
  // uncertainties, the one with the smaller uncertainty (the observed one on a tie), otherwise the
  // observed one, else the Ritz one. nullptr for a row without a wavelength.
  const WavelengthColumn* wavelength_column() {
    const bool observed = observed_.index != kAbsent && !value(observed_.index).empty();
    const bool ritz = ritz_.index != kAbsent && !value(ritz_.index).empty();
    if (observed && ritz) {
      const std::optional<double> uo = number(observed_.uncertainty);
      const std::optional<double> ur = number(ritz_.uncertainty);
      if (uo && ur && to_nanometres(*ur, ritz_.unit) < to_nanometres(*uo, observed_.unit)) return &ritz_;
    }
    return observed ? &observed_ : ritz ? &ritz_ : nullptr;
  }

  void read_row() {
    PhysicalLine l;
    l.input_line = source_.line_number();
    l.species = species();
    const WavelengthColumn* used = wavelength_column();
    const std::optional<double> w = used == nullptr ? std::nullopt : number(used->index);
    if (!w) {
      sink_.leave_out(LeftOutReason::kNoWavelength, l.species);
      return;
    }
    if (!(*w > 0.0)) source_.fail_column(names_[used->index], "wavelength must be positive, got " + excerpt(splitter_[used->index]));
    ++(used == &observed_ ? from_observed_ : from_ritz_);
    const double nm = to_nanometres(*w, used->unit);

    const std::optional<double> ei = number(ei_);
    if (ei && *ei < 0.0) source_.fail_column(names_[ei_], "negative value " + excerpt(splitter_[ei_]));
    // A row's wavelength counts for the seam's order even when the row is left out.
    l.vacuum_nm = used->air ? seam_.vacuum_nm(nm, levels_nm(ei)) : nm;
    if (!ei) {
      sink_.leave_out(LeftOutReason::kNoLowerEnergy, l.species);
      return;
    }
    l.lower_energy = *ei * ei_scale_;

    // A statistical weight is 2J + 1, at least 1; a transition probability is not negative.
    const std::optional<double> gk = number(gk_);
    if (gk && !(*gk > 0.0)) source_.fail_column(names_[gk_], "must be positive, got " + excerpt(splitter_[gk_]));
    const std::optional<double> aki = number(aki_);
    if (aki && *aki < 0.0) source_.fail_column(names_[aki_], "negative value " + excerpt(splitter_[aki_]));
    std::size_t gf_column = loggf_;
    std::optional<double> loggf = number(loggf_);
    if (!loggf) {
      if (aki && gk && *aki > 0.0) {
        const double angstrom = l.vacuum_nm * 10.0;
        loggf = std::log10(kGfPerAki * angstrom * angstrom * *gk * *aki * aki_scale_);
        gf_column = aki_;
      }
    }
    if (!loggf) {
      sink_.leave_out(LeftOutReason::kNoLoggf, l.species);
      return;
    }
    l.loggf = *loggf;
    citations_ = {};
    if (line_ref_ != kAbsent && line_ref_ < splitter_.size()) {
      citations_.add(CitedQuantity::kWavelength, 0, plain_text(splitter_[line_ref_]));
    }
    if (tp_ref_ != kAbsent && tp_ref_ < splitter_.size()) citations_.add(CitedQuantity::kLoggf, 0, plain_text(splitter_[tp_ref_]));
    l.citations = &citations_;

    // A value the packed format cannot hold is named by its column and its text.
    const auto fail = [&](PackedValue bad) {
      const std::size_t c = bad == PackedValue::kLoggf ? gf_column : bad == PackedValue::kWavelength ? used->index : ei_;
      const std::string shown = bad == PackedValue::kLoggf ? fixed(*loggf, 3) : excerpt(splitter_[c]);
      source_.fail_column(names_[c], out_of_range_problem(bad, shown));
    };
    if (const std::optional<PackedValue> bad = hand_over(l)) fail(*bad);
  }

  // Hands the row's line to the sink, or, where it stands for a whole multiplet, holds it until
  // the end of the table (its values checked now, so that a bad one is named at its row). Returns
  // the value the packed format cannot hold, if any.
  std::optional<PackedValue> hand_over(const PhysicalLine& l) {
    if (!multiplets_) return sink_.add(l);
    const LevelName lower = level(kConfLower, kTermLower, kJLower, lower_text_);
    const LevelName upper = level(kConfUpper, kTermUpper, kJUpper, upper_text_);
    if (MultipletTotals::is_total(lower, upper) && !options_.keep_multiplet_totals) {
      if (const std::optional<PackedValue> bad = sink_.unpackable(l)) return bad;
      // Held past this row, whose fields its citations view: it keeps only its input line.
      PhysicalLine held = l;
      held.citations = nullptr;
      totals_.hold_total(held, lower, upper, number(gi_), number(gk_));
      return std::nullopt;
    }
    if (const std::optional<PackedValue> bad = sink_.add(l)) return bad;
    if (!lower.j.empty() && !upper.j.empty() && species_row(l.species)) totals_.add_component(l.species, lower, upper, l.vacuum_nm);
    return std::nullopt;
  }

  // One level of the current row; its text is kept in `text` (configuration, term and J, each
  // followed by a NUL) for as long as the view is used.
  LevelName level(LevelColumn conf, LevelColumn term, LevelColumn j, std::string& text) {
    text.clear();
    std::size_t ends[3] = {};
    const LevelColumn columns[3] = {conf, term, j};
    for (std::size_t k = 0; k < 3; ++k) {
      // J without NIST's marks of doubt ("3/2?", "[5/2]"), so that its weight can be read.
      const std::size_t c = levels_[columns[k]];
      if (c != kAbsent && c < splitter_.size()) text += columns[k] == j ? value(c) : plain_text(splitter_[c]);
      ends[k] = text.size();
    }
    const std::string_view t = text;
    return {t.substr(0, ends[0]), t.substr(ends[0], ends[1] - ends[0]), t.substr(ends[1], ends[2] - ends[1])};
  }

  // The totals held back: left out where their components are packed, otherwise packed.
  void settle_multiplet_totals() {
    std::size_t kept = 0;
    std::size_t beside = 0;  // components packed beside the totals kept
    std::vector<std::string> species;
    for (const MultipletTotals::Decision& d : totals_.decide()) {
      if (d.complete) {
        sink_.leave_out_multiplet_total(d.line.species, d.components);
        continue;
      }
      // Its values were checked when it was read: the packer takes it, or leaves it out when its
      // species has no place (then so are its components, and it is no multiplet kept).
      (void)sink_.add(d.line);
      if (!species_row(d.line.species)) continue;
      ++kept;
      beside += d.components;
      const std::string name = species_name(d.line.species);
      if (std::find(species.begin(), species.end(), name) == species.end()) species.push_back(name);
    }
    if (kept == 0) return;
    std::string names;
    for (const std::string& n : species) names += (names.empty() ? "" : ", ") + n;
    sink_.note("kept " + (kept == 1 ? "1 multiplet total" : std::to_string(kept) + " multiplet totals") + " of " +
               names + " (" + (kept == 1 ? "a row" : "rows") + " without J standing for a whole multiplet): the table " +
               "does not hold all of " + (kept == 1 ? "its" : "their") + " components" +
               (beside == 0 ? ""
                            : "; " + std::to_string(beside) + " of " + (kept == 1 ? "its" : "their") + " components " +
                                  (beside == 1 ? "is" : "are") + " packed beside, counting twice"));
  }

  LineSource& source_;
  const NistOptions& options_;
  LineSink& sink_;
  FieldSplitter splitter_;
  std::vector<std::string> names_;
  std::string first_name_;
  std::string cleaned_;
  WavelengthColumn observed_;
  WavelengthColumn ritz_;
  std::size_t element_ = kAbsent;
  std::size_t sp_num_ = kAbsent;
  std::size_t loggf_ = kAbsent;
  std::size_t aki_ = kAbsent;
  std::size_t gk_ = kAbsent;
  std::size_t tp_ref_ = kAbsent;    // the reference of the transition probability (log gf)
  std::size_t line_ref_ = kAbsent;  // of the line's wavelength
  LineCitations citations_;
  std::size_t ei_ = kAbsent;
  std::size_t ek_ = kAbsent;
  std::size_t gi_ = kAbsent;
  std::array<std::size_t, kLevelColumns> levels_{};
  bool multiplets_ = false;
  MultipletTotals totals_;
  std::string lower_text_;
  std::string upper_text_;
  std::size_t from_observed_ = 0;
  std::size_t from_ritz_ = 0;
  double aki_scale_ = 1.0;
  double ei_scale_ = 1.0;
  double ek_scale_ = 1.0;
  AirSeam seam_;
};

}  // namespace

void read_nist_lines(LineSource& source, const NistOptions& options, LineSink& sink) {
  NistReader(source, options, sink).read();
}

bool shows_nist_table(std::string_view line) {
  return line.find("obs_wl_") != std::string_view::npos || line.find("ritz_wl_") != std::string_view::npos;
}

}  // namespace linex::util
