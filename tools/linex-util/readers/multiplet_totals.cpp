/*
 * Gathers the component rows and the totals of a table, then judges for each total whether its
 * components are complete. Each distinct level, and each pair of a lower and an upper level, gets
 * an index when first met; the containers refer to each other by these indexes, which stay valid
 * because nothing is ever removed. Totals are only stored as they come, and decide() has to follow
 * the last row, since a component may come after its total.
 */
#include "linex-util/readers/multiplet_totals.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "format/ascii.h"
#include "linex-util/common/number_text.h"

namespace linex::util {

namespace {

// A total's wavelength, measured for the whole multiplet, may lie this far (relative) beyond its
// outermost components.
constexpr double kSpanMargin = 1.0e-5;

// 2J + 1 for J written as NIST writes it ("2", "3/2"); 0 for anything else.
double statistical_weight(std::string_view j) {
  // Without a slash, the first substr takes the whole text and the denominator stays 1.
  const std::size_t slash = j.find('/');
  double numerator = 0.0;
  double denominator = 1.0;
  if (!read_decimal(j.substr(0, slash), numerator)) return 0.0;
  if (slash != std::string_view::npos && (!read_decimal(j.substr(slash + 1), denominator) || denominator != 2.0)) {
    return 0.0;
  }
  // "3/2" gives 4 and "2" gives 5.
  const double weight = 2.0 * numerator / denominator + 1.0;
  // The range test also turns a negative J or a NaN into 0, which adds nothing to the sums in
  // decide().
  return weight >= 1.0 && weight < 1.0e4 ? weight : 0.0;
}

// The test for empty is needed because all_of is true for an empty range, and a blank
// configuration is no shell.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_digit(c); });
}

// Distinct as long as stages stay below 1000: z 26 with stage 1 gives 26001.
std::int64_t species_key(const Species& s) { return static_cast<std::int64_t>(s.z) * 1000 + s.stage; }

}  // namespace

std::uint32_t MultipletTotals::level_id(const Species& species, const LevelName& level) {
  std::string key = std::to_string(species.z) + "." + std::to_string(species.stage) + "|";
  key.append(level.configuration).append("|").append(level.term).append("|").append(level.j);
  // The index is the size of levels_ before the push_back below, so the two must stay in step.
  const auto [it, added] = level_ids_.try_emplace(std::move(key), static_cast<std::uint32_t>(levels_.size()));
  if (added) {
    levels_.push_back({species, std::string(level.configuration), std::string(level.term), statistical_weight(level.j)});
    // Indexes are appended in increasing order, which the binary search in decide() relies on.
    levels_of_species_[species_key(species)].push_back(it->second);
    // A level that is only ever an upper one gets an empty list too, so that its index is in range
    // here as well.
    transitions_of_lower_.emplace_back();
  }
  return it->second;
}

void MultipletTotals::add_component(const Species& species, const LevelName& lower, const LevelName& upper,
                                    double vacuum_nm) {
  const std::uint32_t lo = level_id(species, lower);
  const std::uint32_t up = level_id(species, upper);
  // The lower index fills the high 32 bits and the upper one the low 32, so a swapped pair has a
  // different key.
  const auto [it, added] = transition_ids_.try_emplace((static_cast<std::uint64_t>(lo) << 32) | up,
                                                       static_cast<std::uint32_t>(transitions_.size()));
  if (added) {
    transitions_of_lower_[lo].push_back(it->second);
    transitions_.push_back({up, 0, vacuum_nm, vacuum_nm});
  }
  // A repeated row shares its transition's entry: it raises the row count and can widen the
  // wavelength range.
  Transition& t = transitions_[it->second];
  ++t.rows;
  t.shortest_nm = std::min(t.shortest_nm, vacuum_nm);
  t.longest_nm = std::max(t.longest_nm, vacuum_nm);
}

// The names are copied because the views may end with the caller's row. A missing g is stored as
// 0, which decide() takes as nothing to compare with.
void MultipletTotals::hold_total(const PhysicalLine& line, const LevelName& lower, const LevelName& upper,
                                 std::optional<double> g_lower, std::optional<double> g_upper) {
  totals_.push_back({line,
                     {line.species, std::string(lower.configuration), std::string(lower.term), g_lower.value_or(0.0)},
                     {line.species, std::string(upper.configuration), std::string(upper.term), g_upper.value_or(0.0)}});
}

bool MultipletTotals::belongs(const Level& component, const Level& total) {
  const std::string& c = component.configuration;
  const std::string& t = total.configuration;
  // The length test keeps "1" from holding "10d", while "10" does hold it.
  const bool shell = all_digits(t) && c.size() == t.size() + 1 && c.starts_with(t) && c.back() >= 'a' && c.back() <= 'z';
  return (c == t || shell) && (total.term.empty() || component.term == total.term);
}

MultipletTotals::Decision MultipletTotals::decide(const Total& total) const {
  Decision d{total.line, 0, false};
  const auto species = levels_of_species_.find(species_key(total.line.species));
  // No component of this species was added, so the total stays incomplete.
  if (species == levels_of_species_.end()) return d;
  // The levels of the spectrum that belong to the total's upper level, in increasing order (as
  // they were met), and those its components reach on either side.
  std::vector<std::uint32_t> upper;
  for (const std::uint32_t id : species->second) {
    if (belongs(levels_[id], total.upper)) upper.push_back(id);
  }
  std::vector<std::uint32_t> reached_upper;
  double lower_weight = 0.0;
  double shortest = std::numeric_limits<double>::infinity();
  double longest = 0.0;
  for (const std::uint32_t lo : species->second) {
    if (!belongs(levels_[lo], total.lower)) continue;
    bool reached = false;
    for (const std::uint32_t k : transitions_of_lower_[lo]) {
      const Transition& c = transitions_[k];
      if (!std::binary_search(upper.begin(), upper.end(), c.upper)) continue;
      reached = true;
      // Counts rows, not transitions, so a transition listed twice counts as two packed lines
      // while its levels are weighed once.
      d.components += c.rows;
      shortest = std::min(shortest, c.shortest_nm);
      longest = std::max(longest, c.longest_nm);
      reached_upper.push_back(c.upper);
    }
    // Added once per lower level, however many components start from it.
    if (reached) lower_weight += levels_[lo].weight;
  }
  // Several lower levels can reach the same upper level, whose weight must count once; unique only
  // drops neighbours, hence the sort.
  std::sort(reached_upper.begin(), reached_upper.end());
  reached_upper.erase(std::unique(reached_upper.begin(), reached_upper.end()), reached_upper.end());
  double upper_weight = 0.0;
  for (const std::uint32_t id : reached_upper) upper_weight += levels_[id].weight;

  const auto weighs = [](double reached_weight, double total_weight) {
    // Weights for whole or half-integer J are whole numbers, so a tolerance of one half absorbs
    // rounding without hiding a missing level.
    return total_weight == 0.0 || std::fabs(reached_weight - total_weight) < 0.5;
  };
  const double nm = total.line.vacuum_nm;
  // For a lower g of 8, levels with J 1/2, 1/2 and 3/2 give 2 + 2 + 4 and match; without one of
  // the 1/2 levels the sum is 6 and the total is kept. At 656 nm the margin is about 0.007 nm.
  d.complete = d.components > 0 && weighs(lower_weight, total.lower.weight) && weighs(upper_weight, total.upper.weight) &&
               nm >= shortest * (1.0 - kSpanMargin) && nm <= longest * (1.0 + kSpanMargin);
  return d;
}

std::vector<MultipletTotals::Decision> MultipletTotals::decide() const {
  std::vector<Decision> out;
  out.reserve(totals_.size());
  // Each total is judged on its own, so one component can count towards several.
  for (const Total& t : totals_) out.push_back(decide(t));
  return out;
}

}  // namespace linex::util
