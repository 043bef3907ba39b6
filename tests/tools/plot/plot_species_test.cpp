// The species of a plot: fixed element colours, and no two legend entries alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "format/species.h"
#include "format/value_tables.h"
#include "linex-util/plot/element_colours.h"
#include "linex-util/plot/plot_species.h"

namespace linex::util {
namespace {

// Room for every species of the pairs and sets below, as the widest legend has.
constexpr std::size_t kLegendCapacity = 54;

std::string entries_alike(const PlotSpecies& species) {
  std::set<std::pair<std::string, int>> seen;
  for (const SpeciesGroup& g : species.groups()) {
    if (!seen.emplace(g.colour, g.stroke).second) return g.name + " looks like an earlier entry: " + g.colour;
  }
  return "";
}

// The colour a species has on its own: its element's, or the grey of a species without one.
std::string own_colour(std::int32_t ispx) {
  const std::optional<Species> s = species_of_ispx(ispx);
  return std::string(s ? element_colour(s->z) : kNoElementColour);
}

// Every two species that can meet in a plot (every species index, those without an element
// reading and one no species has included) give two entries that differ in colour or stroke; the
// first in legend order always keeps its own colour, and the second keeps it unless the two
// would look alike.
TEST(PlotSpeciesTest, NoTwoSpeciesOfAPlotLookAlike) {
  std::size_t changed = 0;
  for (std::int32_t a = 1; a <= kLastSpeciesIndex + 1; ++a) {
    for (std::int32_t b = a + 1; b <= kLastSpeciesIndex + 1; ++b) {
      const PlotSpecies species({{500.0, -1.0, a}, {501.0, -1.0, b}}, kLegendCapacity);
      const auto& g = species.groups();
      ASSERT_EQ(g.size(), 2u);
      ASSERT_EQ(entries_alike(species), "") << a << " " << b;
      const bool a_first = species.group_of(a) == 0;
      ASSERT_EQ(g[0].colour, own_colour(a_first ? a : b)) << a << " " << b;
      const bool alike = own_colour(a) == own_colour(b) && g[0].stroke == g[1].stroke;
      ASSERT_EQ(g[1].colour == own_colour(a_first ? b : a), !alike) << a << " " << b;
      changed += alike ? 1 : 0;
    }
  }
  EXPECT_GT(changed, 0u);  // the pairs do hold clashes to resolve
}

// The species an issue's plots showed alike now differ without a change, so the sixteen first
// elements keep their colours beside them; the clashes left (stages V and up of one element, two
// elements sharing one of the further colours) are resolved in the later entry.
TEST(PlotSpeciesTest, FixedColoursStayWhereTheyDoNotClash) {
  struct Case {
    std::vector<std::int32_t> ispx;  // in legend order
    std::vector<std::string> colours;
  };
  const auto ispx = [](std::int32_t z, std::int32_t stage) { return 6 * (z - 1) + 1 + stage; };
  const Case cases[] = {
      {{ispx(1, 0), ispx(22, 0)}, {std::string(element_colour(1)), "#d62728"}},           // H I, Ti I
      {{ispx(27, 0), ispx(39, 0)}, {"#7a4a2a", std::string(element_colour(39))}},          // Co I, Y I
      {{ispx(21, 1), ispx(40, 1)}, {"#a19a00", std::string(element_colour(40))}},          // Sc II, Zr II
      {{ispx(26, 4), ispx(26, 5)}, {"#1f5fbf", "#0b2f7a"}},  // Fe V, Fe VI: the first spare colour
      {{ispx(1, 0), ispx(17, 0)}, {std::string(element_colour(1)), "#0b2f7a"}},            // H I, Cl I
      // S I shows the first spare colour: Cl I goes on to the first one no entry shows.
      {{ispx(1, 0), ispx(16, 0), ispx(17, 0)}, {std::string(element_colour(1)), "#0b2f7a", "#66c266"}},
  };
  for (const Case& c : cases) {
    std::vector<PlotLine> lines;
    for (const std::int32_t i : c.ispx) lines.push_back({500.0, -1.0, i});
    const PlotSpecies species(lines, kLegendCapacity);
    std::vector<std::string> colours;
    for (const SpeciesGroup& g : species.groups()) colours.push_back(g.colour);
    EXPECT_EQ(colours, c.colours) << species.groups().front().name;
  }
  EXPECT_NE(element_colour(1), "#d62728");
}

// A plot of every species at once: in a legend that groups the rarest as "others", and in one so
// wide that each species has its own entry, which needs colours beyond both palettes.
TEST(PlotSpeciesTest, EveryEntryOfAFullLegendDiffers) {
  std::vector<PlotLine> lines;
  for (std::int32_t i = 1; i <= kLastSpeciesIndex; ++i) {
    for (std::int32_t n = 0; n <= i % 7; ++n) lines.push_back({500.0, -1.0, i});
  }
  for (const std::size_t capacity : {kLegendCapacity, std::size_t{1000}}) {
    const PlotSpecies species(lines, capacity);
    EXPECT_EQ(species.groups().size(), std::min<std::size_t>(capacity, kLastSpeciesIndex));
    EXPECT_EQ(entries_alike(species), "");
    for (const SpeciesGroup& g : species.groups()) {
      EXPECT_EQ(g.colour.size(), 7u) << g.name;
      if (!g.others) {
        EXPECT_NE(g.colour, kOthersColour) << g.name;
      }
    }
  }
}

}  // namespace
}  // namespace linex::util
