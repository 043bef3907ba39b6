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
  const std::size_t slash = j.find('/');
  double numerator = 0.0;
  double denominator = 1.0;
  if (!read_decimal(j.substr(0, slash), numerator)) return 0.0;
  if (slash != std::string_view::npos && (!read_decimal(j.substr(slash + 1), denominator) || denominator != 2.0)) {
    return 0.0;
  }
  const double weight = 2.0 * numerator / denominator + 1.0;
  return weight >= 1.0 && weight < 1.0e4 ? weight : 0.0;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_digit(c); });
}

std::int64_t species_key(const Species& s) { return static_cast<std::int64_t>(s.z) * 1000 + s.stage; }

}  // namespace

std::uint32_t MultipletTotals::level_id(const Species& species, const LevelName& level) {
  std::string key = std::to_string(species.z) + "." + std::to_string(species.stage) + "|";
  key.append(level.configuration).append("|").append(level.term).append("|").append(level.j);
  const auto [it, added] = level_ids_.try_emplace(std::move(key), static_cast<std::uint32_t>(levels_.size()));
  if (added) {
    levels_.push_back({species, std::string(level.configuration), std::string(level.term), statistical_weight(level.j)});
    levels_of_species_[species_key(species)].push_back(it->second);
    components_of_lower_.emplace_back();
  }
  return it->second;
}

void MultipletTotals::add_component(const Species& species, const LevelName& lower, const LevelName& upper,
                                    double vacuum_nm) {
  const std::uint32_t lo = level_id(species, lower);
  const std::uint32_t up = level_id(species, upper);
  components_of_lower_[lo].push_back(static_cast<std::uint32_t>(components_.size()));
  components_.push_back({up, vacuum_nm});
}

void MultipletTotals::hold_total(const PhysicalLine& line, const LevelName& lower, const LevelName& upper,
                                 std::optional<double> g_lower, std::optional<double> g_upper) {
  totals_.push_back({line,
                     {line.species, std::string(lower.configuration), std::string(lower.term), g_lower.value_or(0.0)},
                     {line.species, std::string(upper.configuration), std::string(upper.term), g_upper.value_or(0.0)}});
}

bool MultipletTotals::belongs(const Level& component, const Level& total) {
  const std::string& c = component.configuration;
  const std::string& t = total.configuration;
  const bool shell = all_digits(t) && c.size() == t.size() + 1 && c.starts_with(t) && c.back() >= 'a' && c.back() <= 'z';
  return (c == t || shell) && (total.term.empty() || component.term == total.term);
}

MultipletTotals::Decision MultipletTotals::decide(const Total& total) const {
  Decision d{total.line, 0, false};
  const auto species = levels_of_species_.find(species_key(total.line.species));
  if (species == levels_of_species_.end()) return d;
  std::vector<bool> upper(levels_.size(), false);
  for (const std::uint32_t id : species->second) upper[id] = belongs(levels_[id], total.upper);
  std::vector<bool> reached(levels_.size(), false);
  double lower_weight = 0.0;
  double upper_weight = 0.0;
  double shortest = std::numeric_limits<double>::infinity();
  double longest = 0.0;
  for (const std::uint32_t lo : species->second) {
    if (!belongs(levels_[lo], total.lower)) continue;
    for (const std::uint32_t k : components_of_lower_[lo]) {
      const Component& c = components_[k];
      if (!upper[c.upper]) continue;
      ++d.components;
      shortest = std::min(shortest, c.vacuum_nm);
      longest = std::max(longest, c.vacuum_nm);
      for (const std::uint32_t id : {lo, c.upper}) {
        if (reached[id]) continue;
        reached[id] = true;
        (id == lo ? lower_weight : upper_weight) += levels_[id].weight;
      }
    }
  }
  const auto weighs = [](double reached_weight, double total_weight) {
    return total_weight == 0.0 || std::fabs(reached_weight - total_weight) < 0.5;
  };
  const double nm = total.line.vacuum_nm;
  d.complete = d.components > 0 && weighs(lower_weight, total.lower.weight) && weighs(upper_weight, total.upper.weight) &&
               nm >= shortest * (1.0 - kSpanMargin) && nm <= longest * (1.0 + kSpanMargin);
  return d;
}

std::vector<MultipletTotals::Decision> MultipletTotals::decide() const {
  std::vector<Decision> out;
  out.reserve(totals_.size());
  for (const Total& t : totals_) out.push_back(decide(t));
  return out;
}

}  // namespace linex::util
