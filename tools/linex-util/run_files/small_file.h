// Reading a small file whole: a campaign's manifest and outcomes, a windows CSV, a list of runs.
// The open never waits (a FIFO nobody writes opens at once), a file the tool keeps is refused
// unless it is a regular file, and at most a bound of bytes is read, so neither a planted FIFO nor
// an endless device such as /dev/zero can hang the tool or exhaust its memory. Only a list the user
// names may be a FIFO, which is then read as `cat` reads it, once its writer comes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "linex-util/common/campaign_vocabulary.h"
namespace linex::util {

struct SmallFileRule {
  // The most bytes the file may hold: DataError "cannot read PATH: more than N bytes" beyond.
  std::size_t most_bytes = 0;
  // What to do with a file that is not a regular file (a pipe, a device): read it as a stream, up
  // to the bound (a file the user names, which a shell may give as a pipe), or refuse it,
  // "cannot read PATH: not a regular file" (a file the tool itself keeps, which is only ever a
  // regular file).
  bool read_streams = false;
};

// A campaign's outcome: a few hundred bytes.
inline constexpr SmallFileRule kOutcomeFile{campaign_words::kOutcomeMostBytes, false};
// A campaign's manifest: some 60 bytes for each of up to a million runs.
inline constexpr SmallFileRule kManifestFile{campaign_words::kManifestMostBytes, false};
// A list the user names (windows, runs): as long as a manifest, and perhaps a pipe.
inline constexpr SmallFileRule kListingFile{campaign_words::kManifestMostBytes, true};

// The file's bytes. DataError "cannot read PATH: ..." when it cannot be read (also when it does
// not exist) or breaks the rule.
std::string read_small_file(const std::string& path, const SmallFileRule& rule);

// The same, or nothing when the file does not exist.
std::optional<std::string> read_small_file_if_present(const std::string& path, const SmallFileRule& rule);

// The first `n` bytes of a regular file (all of a shorter one), or nothing when there is no
// regular file at `path` or it cannot be read: a glimpse, such as the first line of a run's
// standard error, that is not worth a failure.
std::optional<std::string> read_file_start(const std::string& path, std::size_t n);

}  // namespace linex::util
