// What pack tells when it is done: the lines read from each input, the lines packed and their
// range, the lines left out by species and reason, and what the packed format's steps changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "linex-util/pack/input_merge.h"
#include "linex-util/pack/line_packer.h"
#include "linex-util/readers/line_sink.h"
#include "linex-util/run_files/sources_file.h"

namespace linex::util {

struct InputTally {
  std::string name;
  std::string kind;        // "CSV", "VALD extract, long layout", ...
  std::size_t lines = 0;   // packed or left out
  std::vector<std::string> notes;
  double shortest_nm = std::numeric_limits<double>::infinity();  // of the lines packed, vacuum
  InputMergeCounts merge;  // its duplicates and repeats left out, and its close pairs
  SpeciesCodeCounts species_codes;
  IsotopicScaling scaling = IsotopicScaling::kNotSaid;  // of its oscillator strengths
};

// The lines that stood for whole multiplets, left out beside their components, of one species.
struct MultipletTotalCounts {
  std::size_t totals = 0;
  std::size_t components = 0;  // packed
};

// One species (an atom or ion, or a molecule by its formula) left out for one reason.
struct LeftOutKey {
  LeftOutReason reason = LeftOutReason::kNoSpeciesPlace;
  Species species;
  std::string molecule;

  bool operator<(const LeftOutKey& o) const {
    return std::tie(reason, species.z, species.stage, molecule) < std::tie(o.reason, o.species.z, o.species.stage, o.molecule);
  }
};

struct PackTally {
  std::vector<InputTally> inputs;
  std::map<LeftOutKey, std::size_t> left_out;
  std::map<std::pair<std::int32_t, std::int32_t>, MultipletTotalCounts> multiplet_totals;  // by element and stage
  std::vector<CrossTotals> cross_totals;  // lines of one input that are totals of another's
  PackingChanges changes;
  std::size_t packed = 0;
  std::size_t selected = 0;
  double first_nm = 0.0;  // vacuum wavelengths of the first and last packed line
  double last_nm = 0.0;
};

// The summary printed after the output was written to `output_name`, one line per item; when
// nothing was written (`written` false) without the line about the output and the changes.
// Warnings come first: inputs whose oscillator strengths were scaled by isotopic ratios merged
// with inputs whose were not, and a list whose species codes look written in another convention.
std::string render_summary(const PackTally& tally, const std::string& output_name, bool written = true);

}  // namespace linex::util
