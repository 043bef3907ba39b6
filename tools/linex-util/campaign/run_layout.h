// A campaign's run directories: DIR/runs/NNNNNN/ holds the run's header fort.93, its line files
// fort.12 and fort.14, a symbolic link fort.11 to the one line list, and the campaign's own
// files: the claim (campaign.lock), the run's standard output and error (campaign.out,
// campaign.err) and its outcome (campaign.outcome).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/campaign/manifest.h"

namespace linex::util {

struct RunPaths {
  std::string name;  // "000012"
  std::string dir;   // DIR/runs/000012
  std::string list, compact, full, header;  // fort.11, fort.12, fort.14, fort.93
  std::string claim, out, err, outcome;
};

RunPaths run_paths(const std::string& campaign_dir, std::size_t index);

// The bytes of the header file of a run of `w` that has not run yet (NLINES 0).
std::vector<unsigned char> fresh_header_bytes(const CampaignWindow& w);

// Why `dir` cannot be a run directory, in the words of campaign_words::damage with `shown`
// naming it ("the run directory is missing"); nothing when it is a directory.
std::optional<std::string> run_directory_unfit(const std::string& dir, const std::string& shown);

// Whether a run directory holds anything a run made: an outcome, standard output or error, a
// line file that is not empty, or a header that is not a run header counting no line (NLINES 0).
// DataError when the header is there but cannot be opened (out of open files, say).
bool has_output(const RunPaths& run);

// Whether the run directory is laid out for `w` and `list`: its header's window, resolution and
// air or vacuum flag are those of `w`, and fort.11 links to `list`. DataError as for has_output.
bool laid_out_for(const RunPaths& run, const CampaignWindow& w, const std::string& list);

// Makes the run directory (and DIR/runs) when missing, and writes its header for `w` with NLINES
// 0, empty line files and fort.11 as a symbolic link to `list`, each beside its target and renamed
// into place, and the claim file when missing (one in place is kept: its lock may be held).
// Nothing is synced: the caller syncs the file system once.
void lay_out_run(const RunPaths& run, const CampaignWindow& w, const std::string& list);

// Removes a run directory that has no output: the files the campaign lays out and the temporary
// files it writes beside them, then the directory. DataError when it holds anything else.
void remove_run(const RunPaths& run);

}  // namespace linex::util
