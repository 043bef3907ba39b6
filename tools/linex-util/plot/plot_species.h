// The species of a plot: the lines grouped by species (ISPX), each group with its colour (the
// element's), its stroke (the ionisation stage's) and its legend name, in legend order. No two
// groups of a plot look alike: where two would show the same colour and stroke (two elements of
// one colour, stages V and VI of one element, two special species), the later one in legend
// order takes a spare colour that no other group of the plot shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "linex-util/plot/plot_input.h"

namespace linex::util {

struct SpeciesGroup {
  std::string name;    // "Fe II"; for the others group "12 more species"
  std::string colour;  // "#rrggbb": the element's, or a spare one where it would clash
  int stroke = 0;      // the stage's stroke style, 0 (solid) to kStrokeStyles - 1
  std::size_t lines = 0;
  bool others = false;
};

class PlotSpecies {
 public:
  // Groups `lines`. When there are more species than `legend_capacity`, the species with the
  // fewest lines share one grey "others" group, so that the legend has at most that many
  // entries, the others group included.
  PlotSpecies(const std::vector<PlotLine>& lines, std::size_t legend_capacity);

  // Legend order: by element, then by stage; special species after the elements; others last.
  const std::vector<SpeciesGroup>& groups() const { return groups_; }
  // The group a line of species `ispx` belongs to (one of the species of the constructor's lines).
  std::size_t group_of(std::int32_t ispx) const { return group_of_.at(ispx); }

 private:
  std::vector<SpeciesGroup> groups_;
  std::unordered_map<std::int32_t, std::size_t> group_of_;
};

// The stroke styles of the ionisation stages: 0 solid (neutral, I), 1 dashed (II), 2 dotted
// (III), 3 dash-dotted (IV), 4 long dashes (V and every higher stage).
inline constexpr int kStrokeStyles = 5;
int stage_stroke(std::int32_t stage);

// The dashes of stroke style `stroke` as an SVG stroke-dasharray ("" for solid): lengths on, off,
// on, off, ... in px.
const char* stroke_dasharray(int stroke);

}  // namespace linex::util
