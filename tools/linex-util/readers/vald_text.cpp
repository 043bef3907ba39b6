#include "linex-util/readers/vald_text.h"

#include <algorithm>

#include "format/ascii.h"
#include "format/species.h"
#include "linex-util/common/number_text.h"
#include "linex-util/readers/field_splitter.h"

namespace linex::util {

namespace {

// One field of the abundance lines of an extract stellar: a chemical symbol padded to two
// characters, a colon and log10 of the abundance ('Fe: -4.54', 'H :  0.92'), or the 'END' that
// closes them.
bool is_abundance_field(std::string_view f) {
  if (f == "END") return true;
  const std::size_t colon = f.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2) return false;
  return element_of_symbol(trim(f.substr(0, colon))).has_value() && parse_decimal(trim(f.substr(colon + 1)));
}

}  // namespace

bool is_molecule(std::string_view name) {
  std::size_t i = 0;
  int atoms = 0;
  while (i < name.size()) {
    while (i < name.size() && is_ascii_digit(name[i])) ++i;  // a mass number
    if (i == name.size() || name[i] < 'A' || name[i] > 'Z') return false;
    std::size_t length = 1;
    if (i + 1 < name.size() && name[i + 1] >= 'a' && name[i + 1] <= 'z' && element_of_symbol(name.substr(i, 2))) length = 2;
    if (!element_of_symbol(name.substr(i, length))) return false;
    i += length;
    // Only "one atom or several" matters, so the count and the sum stop at 2: a run of digits of
    // any length is read without overflow.
    int count = 0;
    while (i < name.size() && is_ascii_digit(name[i])) count = std::min(count * 10 + (name[i++] - '0'), 2);
    atoms = std::min(atoms + (count == 0 ? 1 : count), 2);
  }
  return atoms >= 2;
}

std::optional<SpeciesText> split_species(std::string_view text) {
  text = trim(text);
  const std::size_t space = text.find_last_of(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view number = text.substr(space + 1);
  std::int32_t ion = 0;
  for (const char c : number) {
    if (!is_ascii_digit(c) || ion > 100) return std::nullopt;
    ion = ion * 10 + (c - '0');
  }
  const std::string_view name = trim(text.substr(0, space));
  if (ion < 1 || name.empty()) return std::nullopt;
  return SpeciesText{name, ion};
}

std::vector<std::string_view> tokens_of(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

bool opens_with_species_labels(std::string_view line) {
  const std::vector<std::string_view> tokens = tokens_of(line);
  return tokens.size() >= 2 && (tokens[0] == "Elm" || tokens[0] == "Spec") && tokens[1] == "Ion";
}

bool is_label_line(std::string_view line) {
  // A line that opens with the species' labels is the label line too, whatever it calls the
  // wavelength: its labels are then read, and one not known is named.
  return line.find("WL_") != std::string_view::npos || opens_with_species_labels(line);
}

ClosingLine closing_line(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty()) return ClosingLine::kNone;
  if (t.front() == '*') return ClosingLine::kRemark;
  if (t.starts_with("References")) return ClosingLine::kReferences;
  if (t.front() != '\'') return ClosingLine::kNone;
  FieldSplitter fields({',', '\'', false});
  if (!fields.split(t)) return ClosingLine::kNone;
  // A comma after the last quoted field leaves an empty field behind it.
  std::size_t n = fields.size();
  if (n > 1 && !fields.quoted(n - 1) && fields[n - 1].empty()) --n;
  bool abundances = true;
  for (std::size_t i = 0; i < n; ++i) abundances = abundances && fields.quoted(i) && is_abundance_field(trim(fields[i]));
  if (abundances) return ClosingLine::kAbundances;
  // A quoted species alone is the start of a data line cut short, not a model's name.
  if (n == 1 && fields.quoted(0) && !split_species(fields[0])) return ClosingLine::kModel;
  return ClosingLine::kNone;
}

namespace {

bool all_digits(std::string_view t) {
  return !t.empty() && t.size() <= 9 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint32_t digits_value(std::string_view t) {
  std::uint32_t v = 0;
  for (const char c : t) v = v * 10 + static_cast<std::uint32_t>(c - '0');
  return v;
}

std::string_view without_prefix(std::string_view code, std::string_view prefix) {
  return code.starts_with(prefix) ? code.substr(prefix.size()) : code;
}

}  // namespace

std::vector<ValdReference> vald_references(std::string_view field, std::size_t most) {
  const std::vector<std::string_view> words = tokens_of(field);
  std::vector<ValdReference> out;
  for (std::size_t i = 0; i < words.size() && out.size() < most;) {
    if (words[i] == "_") {  // the long layout's reference line may open with it: no reference
      ++i;
      continue;
    }
    ValdReference r;
    if (all_digits(words[i]) && i + 1 < words.size()) {
      r = {digits_value(words[i]), words[i + 1]};
      i += 2;
    } else if (i + 1 == words.size()) {
      break;  // the species
    } else {
      r = {0, words[i]};
      ++i;
    }
    if (out.size() == 0) r.code = without_prefix(r.code, "wl:");
    if (out.size() == 1) r.code = without_prefix(r.code, "gf:");
    out.push_back(r);
  }
  return out;
}

std::optional<std::pair<std::uint32_t, std::string_view>> vald_reference_entry(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == digits || i - digits > 9 || i >= line.size() || line[i] != '.') return std::nullopt;
  const std::uint32_t number = digits_value(line.substr(digits, i - digits));
  std::string_view text = line.substr(i + 1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return std::make_pair(number, text);
}

std::optional<bool> vald_isotopic_scaling(std::string_view remark) {
  if (remark.find("oscillator strengths were") == std::string_view::npos) return std::nullopt;
  if (remark.find("NOT scaled") != std::string_view::npos) return false;
  if (remark.find("scaled") != std::string_view::npos) return true;
  return std::nullopt;
}

}  // namespace linex::util
