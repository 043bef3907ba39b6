// The sources of a campaign's lines: the union over its done runs, each run's lines placed as
// for a run of its own (run_files/run_sources.h); the runs not done are left out and counted.
#pragma once

#include <cstddef>
#include <string>

#include "linex-util/run_files/run_sources.h"

namespace linex::util {

struct CampaignSources {
  LinesSources lines;                // each line's record is of its run's full line file
  std::vector<std::string> run_of;   // the run of each line, by name ("000012")
  std::size_t runs = 0;
  std::size_t not_done = 0;          // runs left out: pending, running, failed or damaged
};

// DataError as run_sources() for a done run whose sources cannot be told, naming the run.
CampaignSources campaign_sources(const std::string& dir);

}  // namespace linex::util
