// The rows of a NIST table that stand for a whole multiplet beside its components.
//
// NIST lists some multiplets twice: each fine-structure component, and one row for the whole
// multiplet whose levels carry no J (H I 2-3: configurations 2 and 3, blank terms, g 8 and 18,
// log gf 0.710, the sum of the seven components' gf). Packing both counts the multiplet's opacity
// twice. The rule:
//   - a total is a row whose J_i and J_k are both blank and whose levels are named (conf_i and
//     conf_k given: rows of unclassified lines name none);
//   - its components are the rows of the same species with J on both sides whose lower level
//     belongs to the total's lower level and whose upper level to its upper level. A level
//     belongs to a total's level when their configurations are the same, or the total's is a
//     bare principal quantum number n (as NIST writes the shells of hydrogen-like spectra) and
//     the component's is n followed by one orbital letter (2 holds 2s and 2p); and when the
//     total's term is blank or the same;
//   - a total is left out when its packed components are complete: the statistical weights
//     2J + 1 of the distinct levels they reach add up to the total's g_i and g_k (where the table
//     gives them; otherwise one component is enough), and its wavelength lies within theirs
//     (from the shortest to the longest, widened by 1e-5 of it). Otherwise it is kept.
// The decision waits for the end of the table: NIST sorts by wavelength, and a total sits among
// its components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/species.h"
#include "linex-util/readers/line_sink.h"

namespace linex::util {

// One level of a row as the table names it (values without NIST's marks).
struct LevelName {
  std::string_view configuration;
  std::string_view term;
  std::string_view j;
};

class MultipletTotals {
 public:
  // Whether a row with these levels stands for a whole multiplet.
  static bool is_total(const LevelName& lower, const LevelName& upper) {
    return lower.j.empty() && upper.j.empty() && !lower.configuration.empty() && !upper.configuration.empty();
  }

  // A row with J on both sides that was packed: a component of any total it belongs to.
  void add_component(const Species& species, const LevelName& lower, const LevelName& upper, double vacuum_nm);

  // A total, held until the end of the table; `g_lower` and `g_upper` as the table gives them.
  void hold_total(const PhysicalLine& line, const LevelName& lower, const LevelName& upper,
                  std::optional<double> g_lower, std::optional<double> g_upper);

  struct Decision {
    PhysicalLine line;
    std::size_t components = 0;  // packed
    bool complete = false;       // left out when true
  };
  // The totals held, in the order they came, each with its components.
  std::vector<Decision> decide() const;

 private:
  struct Level {
    Species species;
    std::string configuration;
    std::string term;
    double weight = 0.0;  // 2J + 1, 0 where J is not one number
  };
  // The components of one pair of levels (rows of one transition, counted).
  struct Transition {
    std::uint32_t upper = 0;  // index into levels_
    std::size_t rows = 0;
    double shortest_nm = 0.0;
    double longest_nm = 0.0;
  };
  struct Total {
    PhysicalLine line;
    Level lower;
    Level upper;
  };

  std::uint32_t level_id(const Species& species, const LevelName& level);
  static bool belongs(const Level& component, const Level& total);
  Decision decide(const Total& total) const;

  std::vector<Level> levels_;
  std::unordered_map<std::string, std::uint32_t> level_ids_;
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> levels_of_species_;
  std::vector<Transition> transitions_;
  std::unordered_map<std::uint64_t, std::uint32_t> transition_ids_;       // by lower and upper level
  std::vector<std::vector<std::uint32_t>> transitions_of_lower_;          // by the lower level's index
  std::vector<Total> totals_;
};

}  // namespace linex::util
