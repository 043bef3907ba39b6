// The words of a campaign's files, written once: the names of the files a campaign keeps, the
// first lines and keys of its manifest and outcomes, the bounds on reading them, the states of a
// run in the order `campaign status` counts them, and the columns of `campaign status --csv`.
// The campaign's code writes and reads its files with these, and the Python package's layout
// module is generated from them (codegen/write_python_layout.cpp), so the two never drift.
//
// Each word is a character array, so that it joins a std::string and compares with a
// std::string_view as a literal does. Everything is constexpr and free of system calls; it lies
// in the lowest wing, so that the generator reaches it without linking the campaign.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace linex::util::campaign_words {

// The campaign's directory: DIR/campaign.manifest, DIR/runs/NNNNNN/.
inline constexpr char kManifestName[] = "campaign.manifest";
// Put in place by `campaign init --force` before it changes a run directory, and removed once the
// new manifest is in place: while it is there, the manifest may not describe the runs.
inline constexpr char kRelayoutName[] = "campaign.relayout";
inline constexpr char kRunsDirectory[] = "runs";
// The digits of a run's directory name, "000012".
inline constexpr std::size_t kRunNameDigits = 6;

// A run directory's own campaign files, beside its fort.NN files.
inline constexpr char kClaimName[] = "campaign.lock";
inline constexpr char kOutName[] = "campaign.out";
inline constexpr char kErrName[] = "campaign.err";
inline constexpr char kOutcomeName[] = "campaign.outcome";
// The run's pipeline files: the link to the campaign's line list, the line files an outcome sums
// (compact, then full) and the header.
inline constexpr char kListName[] = "fort.11";
inline constexpr char kCompactName[] = "fort.12";
inline constexpr char kFullName[] = "fort.14";
inline constexpr char kHeaderName[] = "fort.93";

// The first line of each file, which names its kind and version.
inline constexpr char kManifestFirstLine[] = "linex-util campaign manifest 1";
inline constexpr char kOutcomeFirstLine[] = "linex-util campaign outcome 1";

// The keys that start a manifest's lines (a run's line starts with its name instead).
namespace manifest_key {
inline constexpr char kList[] = "list";
inline constexpr char kListSize[] = "list_size";
inline constexpr char kListMtime[] = "list_mtime_ns";
inline constexpr char kListSha256[] = "list_sha256";  // the SHA-256 of the list's content, at init
inline constexpr char kCommand[] = "command";
inline constexpr char kLinex[] = "linex";  // the linex the runs start, when no command is given
inline constexpr char kRuns[] = "runs";
}  // namespace manifest_key
// The last word of a run's line: its window in air or in vacuum.
inline constexpr char kAir[] = "air";
inline constexpr char kVacuum[] = "vacuum";

// The keys that start an outcome's lines; the two line files' lines start with their names.
namespace outcome_key {
inline constexpr char kRun[] = "run";
inline constexpr char kWindow[] = "window";
inline constexpr char kListSha256[] = "list_sha256";  // the manifest's, when the run saw its list
inline constexpr char kEnd[] = "end";
inline constexpr char kWallSeconds[] = "wall_seconds";
inline constexpr char kLines[] = "lines";
inline constexpr char kError[] = "error";
inline constexpr char kCommand[] = "command";
}  // namespace outcome_key
// The words of an outcome's end line, "end exit 0", "end signal 9", "end not-run", and how
// `campaign status` shows the last one ("not run").
inline constexpr char kEndExit[] = "exit";
inline constexpr char kEndSignal[] = "signal";
inline constexpr char kEndNotRun[] = "not-run";
inline constexpr char kEndNotRunShown[] = "not run";
// Between a file's size and its CRC-32: "fort.12 7880 bytes crc32 5f0c13a2". An outcome sums
// the two line files and the header (fort.93; not in outcomes of earlier versions).
inline constexpr char kSumSeparator[] = " bytes crc32 ";
// The lower-case hex digits of a list's SHA-256, as the manifest and the outcomes write it.
inline constexpr std::size_t kSha256HexDigits = 64;

// The most bytes each file may hold when read: an outcome is a few hundred bytes, a manifest
// some 60 bytes for each of up to kMostRuns runs.
inline constexpr std::size_t kOutcomeMostBytes = 64 * 1024;
inline constexpr std::size_t kManifestMostBytes = std::size_t{256} << 20;
// The most runs a campaign holds.
inline constexpr std::size_t kMostRuns = 1'000'000;

// Where a run stands, in the order `campaign status` counts them and its count line names them.
// Which one applies is decided in this precedence: damaged (the run directory is none, the
// outcome is not one, names another run, window or list content than the manifest gives the run,
// or a done run's files are not those it records), done (an outcome saying exit 0 and no error),
// running (a worker holds the claim, or a linex started by hand the run lock on the run's header
// or line files), failed (an outcome in place with any other end, or an error), pending.
enum class RunProgress { kDone, kFailed, kRunning, kPending, kDamaged };
inline constexpr const char* kStateNames[] = {"done", "failed", "running", "pending", "damaged"};
inline constexpr std::size_t kRunProgressCount = std::size(kStateNames);
static_assert(static_cast<std::size_t>(RunProgress::kDamaged) + 1 == kRunProgressCount,
              "a state without its name, or a name without its state");

constexpr const char* state_name(RunProgress s) { return kStateNames[static_cast<std::size_t>(s)]; }

// Why a run is damaged, and why an outcome is none, as `campaign status` says it: patterns whose
// {names} fill_words fills in ({file} is the file's name in the run's directory).
namespace damage {
inline constexpr char kNotRegular[] = "{file} is not a regular file";
inline constexpr char kCannotExamine[] = "{file}: {reason}";  // the system's reason
inline constexpr char kUnreadable[] = "{file}: cannot be read through";
inline constexpr char kTooLarge[] = "{file} holds more than {most} bytes";
inline constexpr char kSize[] = "{file} holds {found} bytes, its outcome says {recorded}";
inline constexpr char kCrc[] = "{file} has CRC-32 {found}, its outcome says {recorded}";  // 8 hex digits
inline constexpr char kNotOutcomeLine[] = "{file}:{line}: not an outcome line";
inline constexpr char kNoEnd[] = "{file}: not a run's outcome (no line 'end')";
// An outcome of another run (a run directory copied over this one), window or list content.
inline constexpr char kOtherRun[] = "{file} names run {found}, not {run}";
inline constexpr char kOtherRunUnnamed[] = "{file} names another run than {run}";  // no run name in it
inline constexpr char kOtherWindow[] = "{file} is of the window {found}, not {window}";
inline constexpr char kOtherList[] =
    "{file} was made from a line list of other content (SHA-256 {found}), not the campaign's (SHA-256 {recorded})";
// A run directory that is none ({dir}: "the run directory", or that and its name): no run can
// be in it, and a worker fails the run with the same words.
inline constexpr char kDirectoryShown[] = "the run directory";  // {dir} in campaign status
inline constexpr char kDirectoryMissing[] = "{dir} is missing";
inline constexpr char kDirectoryLink[] = "{dir} is a symbolic link, which is not followed out of the campaign";
inline constexpr char kDirectoryNotOne[] = "{dir} is not a directory";
inline constexpr char kDirectoryUnexamined[] = "{dir} cannot be looked at ({reason})";
}  // namespace damage

// Why a manifest is none: a pattern of {file}, {line} and {why}, one of the whys, and the words
// for a directory that holds no manifest.
namespace manifest_damage {
inline constexpr char kLine[] =
    "{file}:{line}: {why}; the manifest is written by 'linex-util campaign init' and not edited";
inline constexpr char kNotManifest[] = "not a campaign manifest";
inline constexpr char kUnreadableLine[] = "cannot read this line";
inline constexpr char kLastLineOpen[] = "the last line does not end";
inline constexpr char kEmpty[] = "empty";
inline constexpr char kNoList[] = "no line 'list'";
inline constexpr char kRunsMissing[] = "the runs are not all there";
inline constexpr char kNoCampaign[] =
    "{dir} holds no campaign (no {manifest}); lay one out with 'linex-util campaign init'";
// kRelayoutName is there: every command but init refuses the campaign.
inline constexpr char kStoppedRelayout[] =
    "a 'linex-util campaign init --force' of {dir} was stopped before it completed: its run directories and its "
    "manifest may describe different layouts; give that 'campaign init --force' again to complete it";
}  // namespace manifest_damage

// What follows `word` and a blank at the start of `text` (perhaps nothing, perhaps more blanks):
// the value of a line of a manifest or an outcome that starts with the key `word`; nothing when
// `text` starts with another word.
inline std::optional<std::string_view> after_word(std::string_view text, std::string_view word) {
  if (!text.starts_with(word) || text.size() == word.size() || text[word.size()] != ' ') return std::nullopt;
  return text.substr(word.size() + 1);
}

// `pattern` with each {name} in it replaced by its value; std::logic_error for a name without
// one, which only a mistake in this file makes.
inline std::string fill_words(std::string_view pattern,
                              std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string text;
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t open = pattern.find('{', at);
    text += pattern.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at);
    if (open == std::string_view::npos) break;
    const std::size_t close = pattern.find('}', open);
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    bool found = false;
    for (const auto& [n, value] : values) {
      if (n == name && !found) {
        text += value;
        found = true;
      }
    }
    if (!found || close == std::string_view::npos) throw std::logic_error("no value for {" + std::string(name) + "}");
    at = close + 1;
  }
  return text;
}

// The columns of `campaign status --csv`, in order.
inline constexpr const char* kStatusColumns[] = {"run", "wlbeg_nm",     "wlend_nm", "state",
                                                 "end", "wall_seconds", "lines",    "error"};

}  // namespace linex::util::campaign_words
