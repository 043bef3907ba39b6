#include "linex-util/readers/nist_reader.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/readers/air_seam.h"
#include "linex-util/readers/field_splitter.h"
#include "linex-util/readers/line_units.h"
#include "linex-util/readers/packed_range.h"

namespace linex::util {

namespace {

constexpr std::size_t kAbsent = SIZE_MAX;
// gf = kGfPerAki lambda^2 g_k A_ki, lambda in Angstrom, A_ki in s^-1.
constexpr double kGfPerAki = 1.4992e-16;

// A wavelength column: which, where and in what.
struct WavelengthColumn {
  std::size_t index = kAbsent;
  bool air = false;
  WavelengthUnit unit = WavelengthUnit::kNanometre;
};

class NistReader {
 public:
  NistReader(LineSource& source, const NistOptions& options, LineSink& sink)
      : source_(source), options_(options), sink_(sink), seam_(kAir200To2000nm, "the table") {}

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
      } else if (name == "element") {
        set(element_, i);
      } else if (name == "sp_num") {
        set(sp_num_, i);
      } else if (name == "log_gf") {
        set(loggf_, i);
      } else if (name == "g_k") {
        set(gk_, i);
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
      }
    }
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
    column = {i, air, *unit};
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

  void read_row() {
    PhysicalLine l;
    l.species = species();
    const WavelengthColumn* used = nullptr;
    std::optional<double> w;
    for (const WavelengthColumn* c : {&observed_, &ritz_}) {
      if (w || c->index == kAbsent) continue;
      w = number(c->index);
      used = c;
    }
    if (!w) {
      sink_.leave_out(LeftOutReason::kNoWavelength, l.species);
      return;
    }
    if (!(*w > 0.0)) source_.fail_column(names_[used->index], "wavelength must be positive, got " + excerpt(splitter_[used->index]));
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

    if (const std::optional<PackedValue> bad = sink_.add(l)) {
      const std::size_t c = *bad == PackedValue::kLoggf ? gf_column : *bad == PackedValue::kWavelength ? used->index : ei_;
      const std::string shown = *bad == PackedValue::kLoggf ? fixed(*loggf, 3) : excerpt(splitter_[c]);
      source_.fail_column(names_[c], out_of_range_problem(*bad, shown));
    }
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
  std::size_t ei_ = kAbsent;
  std::size_t ek_ = kAbsent;
  double aki_scale_ = 1.0;
  double ei_scale_ = 1.0;
  double ek_scale_ = 1.0;
  AirSeam seam_;
};

}  // namespace

void read_nist_lines(LineSource& source, const NistOptions& options, LineSink& sink) {
  NistReader(source, options, sink).read();
}

}  // namespace linex::util
