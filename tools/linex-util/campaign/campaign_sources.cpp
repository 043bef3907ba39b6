/*
 * Joins the lines of a campaign's done runs into one list, in window order. Each run's status is
 * looked at first, and only a done run is read; its lines and its name are then appended in step,
 * so that entry i of run_of names the run of line i.
 */
#include "linex-util/campaign/campaign_sources.h"

#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/run_layout.h"
#include "linex-util/campaign/run_status.h"
#include "linex-util/common/errors.h"
#include "linex-util/run_files/file_names.h"

namespace linex::util {

CampaignSources campaign_sources(const std::string& given) {
  const std::string dir = absolute_name(given);
  const Manifest m = read_manifest(dir);
  CampaignSources out;
  out.runs = m.windows.size();
  bool first = true;
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    const RunPaths run = run_paths(dir, k);
    if (run_status(run, m, k).state != RunProgress::kDone) {
      ++out.not_done;
      continue;
    }
    LinesSources s;
    try {
      s = run_sources(run.dir);
    } catch (const DataError& e) {
      throw DataError("run " + run.name + ": " + e.what());
    }
    // Zero means that every record was placed. A single run with unplaced records fails the whole
    // union.
    if (s.unplaced_last > 0) {
      throw DataError("run " + run.name + ": records " + std::to_string(s.unplaced_first) + " to " +
                      std::to_string(s.unplaced_last) + " of its full line file cannot be placed");
    }
    // Every run links the campaign's one list: its sources tables are the same.
    if (first) {
      out.lines.list = s.list;
      out.lines.sources_path = s.sources_path;
      // Only the tables are moved out; s.lines is still read below.
      out.lines.tables = std::move(s.tables);
      first = false;
    }
    for (const SourcedLine& l : s.lines) {
      out.lines.lines.push_back(l);
      out.run_of.push_back(run.name);
    }
  }
  return out;
}

}  // namespace linex::util
