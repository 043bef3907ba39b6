// A campaign's manifest: the line list every run reads (its absolute name, its size and
// modification time when the campaign was laid out, so that a changed list is noticed, and the
// SHA-256 of its content, which each outcome records) and the runs with their windows. Written once, whole, by `campaign init`; read by every other command
// of the campaign, and never appended to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/common/campaign_vocabulary.h"
namespace linex::util {

// One run's wavelength window and output grid.
struct CampaignWindow {
  double wlbeg = 0.0;       // nm
  double wlend = 0.0;       // nm
  double resolution = 0.0;  // resolving power
  bool vacuum = false;      // vacuum wavelengths (IFVAC 1), else air
};

// "500..501 nm", for messages.
std::string window_text(const CampaignWindow& w);

// The most runs a campaign holds.
inline constexpr std::size_t kMostRuns = campaign_words::kMostRuns;

// What identifies one version of the line list.
struct ListStamp {
  std::uint64_t size = 0;          // bytes
  std::int64_t mtime_ns = 0;       // modification time, ns since the epoch
  bool operator==(const ListStamp&) const = default;
};

struct Manifest {
  std::string list;  // absolute name of the packed line list
  ListStamp stamp;
  // SHA-256 of the list's bytes as init read them, 64 lower-case hex digits; none in manifests
  // written before campaigns recorded it. A run never hashes the list: it checks the size,
  // modification time and identity, and records this digest in its outcome.
  std::optional<std::string> list_sha256;
  // The shell command line every run executes ('campaign init --command'); none: linex, the
  // default (also in manifests written before a campaign kept its command).
  std::optional<std::string> command;
  // The linex the runs start when there is no command, by absolute name, as `campaign init`
  // resolved it; none in manifests written before a campaign kept it (resolved again at each
  // `campaign run`) and in those with a command.
  std::optional<std::string> linex;
  std::vector<CampaignWindow> windows;  // run k has windows[k]
};

// File name of the manifest in the campaign's directory.
inline constexpr const char* kManifestName = campaign_words::kManifestName;

// "000012": a run's number as its directory is named.
std::string run_name(std::size_t index);

// True for a name run_name() gives: six decimal digits.
bool is_run_name(const std::string& name);

// The manifest's text, and back. parse_manifest throws DataError naming `path` and the line.
std::string manifest_text(const Manifest& m);
Manifest parse_manifest(const std::string& text, const std::string& path);

// DataError when `name`, the campaign's directory or its line list as `role` says ("directory",
// "line list"), holds a newline: the manifest keeps each name on a line of its own, and a batch
// script must never find a line of its own in a name. `refused` says what is not done ("cannot
// lay out a campaign").
void require_name_on_one_line(const std::string& name, const char* role, const std::string& refused);

// DIR/campaign.manifest read and parsed; DataError when DIR holds no campaign, or when a
// 'campaign init --force' was stopped before it completed (kRelayoutName is still there): the
// manifest then no longer describes the run directories.
Manifest read_manifest(const std::string& dir);

// The manifest in place, or nothing, whether or not a relayout was stopped: what `campaign init
// --force` compares its new layout with.
std::optional<Manifest> read_previous_manifest(const std::string& dir);

// The file `campaign init --force` puts in place before it changes a run directory and removes
// once the new manifest is in place: while it is there, the directories and the manifest may
// describe different layouts, and no command but init uses the campaign.
inline constexpr const char* kRelayoutName = campaign_words::kRelayoutName;

// DataError saying that a relayout of DIR was stopped and must be given again, when it was.
void require_no_stopped_relayout(const std::string& dir);

// The size of a packed line record, in bytes.
inline constexpr std::uint64_t kPackedRecordBytes = 16;

// DataError when the list of `size` bytes is no whole number of packed records: cut short (a
// copy or transfer that stopped), or no packed list. linex reads the missing bytes as zeros,
// which would make the last line garbage or the campaign a campaign of empty runs.
void require_whole_records(const std::string& list, std::uint64_t size);

// SHA-256 of the list's content, read through in large reads; DataError when it cannot be read
// or its size is no longer `stamp`'s.
std::string list_sha256(const std::string& list, const ListStamp& stamp);

// Size and modification time of the file `path` names (through symbolic links). DataError when
// it cannot be examined or is not a regular file.
ListStamp stamp_of(const std::string& path);

// DataError, naming what changed, when the list no longer has the manifest's size and
// modification time; a changed list makes the runs still to come disagree with those done.
void require_list_unchanged(const Manifest& m, const std::string& dir);

}  // namespace linex::util
