#include "linex-util/plot/plot_species.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "format/species.h"
#include "linex-util/plot/element_colours.h"

namespace linex::util {

namespace {

// Legend order of a species: element, stage; special species (no element reading) by the
// element whose slot they use, after all elements; unknown indexes last.
std::tuple<int, std::int32_t, std::int32_t> legend_key(std::int32_t ispx) {
  if (const std::optional<Species> s = species_of_ispx(ispx)) return {0, s->z, s->stage};
  return {is_species_index(ispx) ? 1 : 2, ispx, 0};
}

SpeciesGroup group_for(std::int32_t ispx) {
  SpeciesGroup g;
  g.name = species_name(ispx);
  if (const std::optional<Species> s = species_of_ispx(ispx)) {
    g.colour = element_colour(s->z);
    g.stroke = stage_stroke(s->stage);
  } else {
    g.colour = kNoElementColour;
  }
  return g;
}

// Where two entries would show the same colour and stroke, the later one takes the first spare
// colour that no entry of the plot shows: the fixed colours stay wherever they do not clash, and
// no two entries of the legend look alike.
void make_entries_distinct(std::vector<SpeciesGroup>& groups) {
  std::set<std::string> colours;
  for (const SpeciesGroup& g : groups) colours.insert(g.colour);
  std::set<std::pair<std::string, int>> shown;
  std::size_t next_spare = 0;
  for (SpeciesGroup& g : groups) {
    if (shown.emplace(g.colour, g.stroke).second) continue;
    std::string spare = spare_colour(next_spare++);
    while (colours.count(spare) != 0) spare = spare_colour(next_spare++);
    g.colour = spare;
    colours.insert(spare);
    shown.emplace(g.colour, g.stroke);
  }
}

}  // namespace

int stage_stroke(std::int32_t stage) { return std::clamp(stage, 0, kStrokeStyles - 1); }

const char* stroke_dasharray(int stroke) {
  switch (stroke) {
    case 1: return "5 3";
    case 2: return "1.5 2";
    case 3: return "6 2 1.5 2";
    case 4: return "10 3";
    default: return "";
  }
}

PlotSpecies::PlotSpecies(const std::vector<PlotLine>& lines, std::size_t legend_capacity) {
  std::map<std::int32_t, std::size_t> count;
  for (const PlotLine& l : lines) ++count[l.ispx];

  // The species that keep a legend entry of their own: all of them when they fit, otherwise
  // the ones with the most lines, leaving the last entry to the others.
  std::vector<std::int32_t> own;
  for (const auto& [ispx, n] : count) own.push_back(ispx);
  std::vector<std::int32_t> rest;
  if (own.size() > legend_capacity && legend_capacity > 0) {
    std::stable_sort(own.begin(), own.end(),
                     [&](std::int32_t a, std::int32_t b) { return count[a] > count[b]; });
    rest.assign(own.begin() + static_cast<std::ptrdiff_t>(legend_capacity - 1), own.end());
    own.resize(legend_capacity - 1);
  }
  std::sort(own.begin(), own.end(),
            [](std::int32_t a, std::int32_t b) { return legend_key(a) < legend_key(b); });

  for (const std::int32_t ispx : own) {
    group_of_[ispx] = groups_.size();
    groups_.push_back(group_for(ispx));
    groups_.back().lines = count[ispx];
  }
  if (!rest.empty()) {
    SpeciesGroup others;
    others.name = std::to_string(rest.size()) + " more species";  // one word for one and many
    others.colour = kOthersColour;
    others.others = true;
    for (const std::int32_t ispx : rest) {
      group_of_[ispx] = groups_.size();
      others.lines += count[ispx];
    }
    groups_.push_back(others);
  }
  make_entries_distinct(groups_);
}

}  // namespace linex::util
