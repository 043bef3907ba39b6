/*
 * Reads species codes under either stage convention and gathers, code by code, the evidence that a
 * list was read under the wrong one. A reader passes each code to count_species_code as it goes;
 * the two functions that build messages judge the finished counts, so they belong after the last
 * code. The refusal is asked for first, because the held error applies only to a list that is not
 * refused. split_listed_species stands apart from the counts and takes apart codes that may also
 * name molecules.
 */
#include "linex-util/readers/species_codes.h"

#include <cstdint>
#include <string>

#include "format/ascii.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"

namespace linex::util {

namespace {

// Stages above V (stage 4, counted from 0) are rare in line lists of stars; one-decimal codes
// that read as them (26.1 = stage 10) likely give the stage in tenths.
constexpr std::int32_t kHighestCommonStage = 4;

}  // namespace

std::optional<SpeciesConvention> species_convention_named(std::string_view name) {
  if (name == "hundredths") return SpeciesConvention::kHundredths;
  if (name == "tenths") return SpeciesConvention::kTenths;
  return std::nullopt;
}

std::optional<Species> parse_tenths_species_code(std::string_view text) {
  const std::size_t point = text.find('.');
  // Exactly one digit must follow the point: 26.1 has its point at index 2 and size 4 and passes,
  // while "26." and 26.01 fail on their size.
  if (point != std::string_view::npos && (text.size() != point + 2 || !is_ascii_digit(text.back()))) return std::nullopt;
  const std::optional<Species> element = parse_species_code(text.substr(0, point));
  if (!element) return std::nullopt;
  const std::int32_t stage = point == std::string_view::npos ? 0 : text.back() - '0';
  return Species{element->z, stage};
}

void count_species_code(std::string_view code, const Species& read, SpeciesCodeCounts& counts) {
  // Once one code has no place in tenths, the list is not refused, and neither count is needed.
  if (counts.all_placed_in_tenths) {
    const std::optional<Species> tenths = parse_tenths_species_code(code);
    // Becomes false at the first code without a place in tenths and stays so, since the enclosing
    // test then skips this step. Hydrogen as 1.2 fails on stage 2 being above Z 1.
    counts.all_placed_in_tenths = tenths && tenths->stage <= tenths->z && species_row(*tenths);
    // The old value of the counter is tested, so only the first such code is kept for the message.
    if (!species_row(read) && counts.without_place++ == 0) counts.first_without_place = std::string(code);
  }
  const std::size_t point = code.find('.');
  if (point == std::string_view::npos) return;
  if (code.size() - point - 1 != 1) {
    ++counts.more_decimals;
    return;
  }
  ++counts.one_decimal;
  // 26.1 reads as stage 10 by hundredths and is counted here; 26.0 reads as stage 0 and is not.
  if (read.stage > kHighestCommonStage) {
    if (counts.above_v++ == 0) counts.first_above_v = std::string(code);
  }
}

std::optional<std::string> species_convention_refusal(const std::string& name, const SpeciesCodeCounts& counts) {
  if (counts.without_place == 0 || !counts.all_placed_in_tenths) return std::nullopt;
  const std::string& code = counts.first_without_place;
  std::string as_read = excerpt(code);
  // A code that names no species as read is shown bare, without an "as" part.
  if (const std::optional<Species> s = parse_species_code(code)) {
    // A stage beyond the element's electrons (6.1) is no species to name.
    as_read += s->stage > s->z
                   ? " as stage " + std::to_string(s->stage) + " of an element with " + std::to_string(s->z) + " electrons"
                   : " as " + species_name(*s);
  }
  std::string as_tenths = excerpt(code);
  if (const std::optional<Species> s = parse_tenths_species_code(code)) as_tenths += " as " + species_name(*s);
  const bool one = counts.without_place == 1;
  return printable(name) + ": " + counted(counts.without_place, "line") +
         (one ? " has a species code" : " have species codes") + " without a place in the species table as pack reads them, with the stage in "
         "hundredths (" + as_read + "), and every code of the list has one read with the stage in tenths (" +
         as_tenths + "), as MOOG line lists write them: pack it with --species-convention tenths to read them so" +
         // A code that names no species as read fails its line with hundredths: no line is left out.
         (counts.held_line != 0 ? "" : ", or with --species-convention hundredths to leave those lines out");
}

std::optional<std::string> held_species_code_error(const std::string& name, const SpeciesCodeCounts& counts) {
  if (counts.held_line == 0) return std::nullopt;
  return name + ":" + std::to_string(counts.held_line) + ": " + counts.held_problem;
}

std::optional<ListedSpecies> split_listed_species(std::string_view text) {
  const std::size_t point = text.find('.');
  std::string_view number = text.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view s) {
    for (const char c : s) {
      if (!is_ascii_digit(c)) return false;
    }
    return true;
  };
  // A second point stays in the decimals and fails the digit test, so 26.0.1 is refused, as is .1
  // for its empty number.
  if (number.empty() || !digits(number) || !digits(decimals)) return std::nullopt;
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  // Both views point into `text`, which must outlive the result.
  ListedSpecies s{number, decimals, 0};
  // Leading zeros are gone by now, so 0026 gives element 26, while the three digits of 607 leave
  // element at 0, the mark of a molecule.
  if (number.size() <= 2) {
    for (const char c : number) s.element = s.element * 10 + (c - '0');
    if (s.element == 0) return std::nullopt;  // 0 is no species
  }
  return s;
}

}  // namespace linex::util
