/*
 * Writes a campaign's manifest as lines of text, reads it back, and checks that the line list it
 * names is still the one it describes. manifest_text and parse_manifest are two halves of one
 * format, so a key added to one needs the other. Commands that use a campaign go through
 * read_manifest, which also refuses a directory whose relayout was stopped. A ListStamp from
 * stamp_of is taken first; list_sha256 then hashes the list against it, and require_list_unchanged
 * later compares a fresh stamp with the manifest's. Failures are thrown as DataError.
 */
#include "linex-util/campaign/manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/sha256.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/small_file.h"

namespace linex::util {

namespace {

namespace words = campaign_words;
namespace key = campaign_words::manifest_key;
namespace why_manifest = campaign_words::manifest_damage;

// Runs of blanks give no empty words: "a  b" gives "a" and "b". The views point into the text
// behind `line`, which must outlive them.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t space = line.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The whole text must be the number: "12x" stops from_chars before the end and is refused, though
// `value` is then already 12. Leading blanks, a plus sign and numbers too large for Int are
// refused too.
template <typename Int>
bool read_integer(std::string_view text, Int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// The width pads and never cuts: 12 gives "000012", but 1000000 would give seven digits, which
// is_run_name refuses. The buffer holds the 20 digits of the largest 64-bit index and the closing
// null.
std::string run_name(std::size_t index) {
  char name[24];
  std::snprintf(name, sizeof name, "%0*zu", static_cast<int>(words::kRunNameDigits), index);
  return name;
}

bool is_run_name(const std::string& name) {
  if (name.size() != words::kRunNameDigits) return false;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string window_text(const CampaignWindow& w) { return shortest(w.wlbeg) + ".." + shortest(w.wlend) + " nm"; }

// Optional fields that are not set get no line, so parse_manifest leaves them unset as well. The
// number of runs goes before the windows, so that a manifest missing some of its last lines is
// noticed.
std::string manifest_text(const Manifest& m) {
  std::string text = std::string(words::kManifestFirstLine) + "\n";
  // The list's name takes the rest of its line, blanks and all.
  text += std::string(key::kList) + " " + m.list + "\n";
  text += std::string(key::kListSize) + " " + std::to_string(m.stamp.size) + "\n";
  text += std::string(key::kListMtime) + " " + std::to_string(m.stamp.mtime_ns) + "\n";
  if (m.list_sha256) text += std::string(key::kListSha256) + " " + *m.list_sha256 + "\n";
  // The command, like the list's name, takes the rest of its line.
  if (m.command) text += std::string(key::kCommand) + " " + *m.command + "\n";
  if (m.linex) text += std::string(key::kLinex) + " " + *m.linex + "\n";
  text += std::string(key::kRuns) + " " + std::to_string(m.windows.size()) + "\n";
  // A heading for people; parse_manifest skips it for its '#'.
  text += std::string("# run wlbeg_nm wlend_nm resolution ") + words::kAir + "|" + words::kVacuum + "\n";
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    const CampaignWindow& w = m.windows[k];
    text += run_name(k) + " " + shortest(w.wlbeg) + " " + shortest(w.wlend) + " " + shortest(w.resolution) + " " +
            (w.vacuum ? words::kVacuum : words::kAir) + "\n";
  }
  return text;
}

Manifest parse_manifest(const std::string& text, const std::string& path) {
  Manifest m;
  std::size_t line_number = 0, at = 0, runs = 0;
  bool have_runs = false;
  // Returns the error instead of throwing it, so that each place that uses it reads as a throw. It
  // captures line_number by reference and so names the line reached at that moment.
  const auto fail = [&](const char* why) -> DataError {
    return DataError(words::fill_words(why_manifest::kLine,
                                       {{"file", path}, {"line", std::to_string(line_number)}, {"why", why}}));
  };
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // manifest_text ends each line with a newline, so a last line without one may be cut short,
    // even if what is left of it would still parse.
    if (end == std::string::npos) throw fail(why_manifest::kLastLineOpen);
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++line_number;
    if (line_number == 1) {
      if (line != words::kManifestFirstLine) throw fail(why_manifest::kNotManifest);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    // The keys whose value takes the rest of the line come before the split into words, which
    // would lose the blanks inside a name or command.
    if (const std::optional<std::string_view> rest = words::after_word(line, key::kList)) {
      m.list = std::string(*rest);
      continue;
    }
    if (const std::optional<std::string_view> rest = words::after_word(line, key::kCommand)) {
      m.command = std::string(*rest);
      continue;
    }
    if (const std::optional<std::string_view> rest = words::after_word(line, key::kLinex)) {
      m.linex = std::string(*rest);
      continue;
    }
    const std::vector<std::string_view> w = words_of(line);
    // A known key with a bad value is not reported here: it falls through to the window check
    // below, where it is refused as an unreadable line.
    if (w.size() == 2 && w[0] == key::kListSize && read_integer(w[1], m.stamp.size)) continue;
    if (w.size() == 2 && w[0] == key::kListMtime && read_integer(w[1], m.stamp.mtime_ns)) continue;
    if (w.size() == 2 && w[0] == key::kListSha256 && is_hex_digest(w[1])) {
      m.list_sha256 = std::string(w[1]);
      continue;
    }
    if (w.size() == 2 && w[0] == key::kRuns && read_integer(w[1], runs)) {
      have_runs = true;
      continue;
    }
    CampaignWindow window;
    // The name must be that of the next run: after two windows only "000002" is accepted. This
    // keeps windows[k] the window of run k, and refuses gaps, duplicates and lines out of order.
    if (w.size() != 5 || w[0] != run_name(m.windows.size()) || !read_decimal(w[1], window.wlbeg) ||
        !read_decimal(w[2], window.wlend) || !read_decimal(w[3], window.resolution) ||
        (w[4] != words::kAir && w[4] != words::kVacuum)) {
      throw fail(why_manifest::kUnreadableLine);
    }
    window.vacuum = w[4] == words::kVacuum;
    m.windows.push_back(window);
  }
  // The errors below concern the text as a whole and name the line after the last one. Empty text
  // never enters the loop, so the number is 1 here only for it.
  ++line_number;
  if (line_number == 1) throw fail(why_manifest::kEmpty);
  if (m.list.empty()) throw fail(why_manifest::kNoList);
  // Compared only after the loop, when all windows are counted: a count of 12 with 11 windows read
  // is refused.
  if (!have_runs || runs != m.windows.size()) throw fail(why_manifest::kRunsMissing);
  return m;
}

void require_name_on_one_line(const std::string& name, const char* role, const std::string& refused) {
  if (name.find('\n') == std::string::npos) return;
  throw DataError(refused + ": the " + role + " name '" + printable(name) +
                  "' holds a newline, which would end a line of the manifest and of the batch "
                  "scripts; choose a name without one; nothing changed");
}

// Only a missing file gives nothing; a manifest that is there but damaged throws from
// parse_manifest.
std::optional<Manifest> read_previous_manifest(const std::string& dir) {
  const std::string path = dir + "/" + kManifestName;
  const std::optional<std::string> text = read_small_file_if_present(path, kManifestFile);
  if (!text) return std::nullopt;
  return parse_manifest(*text, path);
}

void require_no_stopped_relayout(const std::string& dir) {
  if (status_of_entry(dir + "/" + kRelayoutName).missing()) return;
  throw DataError(words::fill_words(why_manifest::kStoppedRelayout, {{"dir", dir}}));
}

Manifest read_manifest(const std::string& dir) {
  std::optional<Manifest> m = read_previous_manifest(dir);
  // Comes before the test for a missing manifest, so that a directory with a stopped relayout and
  // no manifest is reported as such, not as holding no campaign.
  require_no_stopped_relayout(dir);
  if (!m) throw DataError(words::fill_words(why_manifest::kNoCampaign, {{"dir", dir}, {"manifest", kManifestName}}));
  return std::move(*m);
}

// 40 bytes are two records and 8 bytes over, and are refused. An empty list passes, since 0 is a
// multiple of 16.
void require_whole_records(const std::string& list, std::uint64_t size) {
  if (size % kPackedRecordBytes == 0) return;
  throw DataError("the line list " + list + " holds " + std::to_string(size) + " bytes, not a whole number of " +
                  std::to_string(kPackedRecordBytes) + "-byte records (" +
                  counted(size % kPackedRecordBytes, "byte") +
                  " over): it is cut short or no packed list, and its runs would read the missing bytes as "
                  "zeros; 'linex-util check' on a run directory that uses it says what it holds");
}

std::string list_sha256(const std::string& list, const ListStamp& stamp) {
  const InputFile file(list);
  if (!file.regular()) throw DataError("the line list " + list + " is not a regular file");
  if (file.size() != stamp.size) {
    throw DataError("the line list " + list + " changed while it was read (its size is " +
                    std::to_string(file.size()) + " bytes, not " + std::to_string(stamp.size) + ")");
  }
  // Large reads: a list of 50 million lines is 800 MB, read once.
  std::vector<unsigned char> block(std::size_t{4} << 20);
  Sha256 sha;
  std::uint64_t at = 0;
  while (at < stamp.size) {
    // The last read is cut to what is left: a list of 10 MiB is read as 4, 4 and 2 MiB. Bytes past
    // the stamp's size are never hashed.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), stamp.size - at));
    file.read_exactly_at(at, block.data(), n);
    sha.update(block.data(), n);
    at += n;
  }
  // Looks the name up again after the last read: a list rewritten at the same size meanwhile shows
  // by its modification time, and the digest would then belong to no single version.
  if (!(stamp_of(list) == stamp)) throw DataError("the line list " + list + " changed while it was read");
  return hex_digest(sha.finish());
}

ListStamp stamp_of(const std::string& path) {
  const PathStatus s = status_of(path);
  if (!s.ok()) throw DataError("cannot read the line list " + system_message(path, s.error));
  if (!s.status.regular()) throw DataError("the line list " + path + " is not a regular file");
  return ListStamp{s.status.size, s.status.mtime_ns};
}

void require_list_unchanged(const Manifest& m, const std::string& dir) {
  const ListStamp now = stamp_of(m.list);
  // The times must be equal, not merely no newer: a list of the same size put back with an older
  // time counts as changed too.
  if (now == m.stamp) return;
  std::string what;
  if (now.size != m.stamp.size) {
    what = "its size is " + std::to_string(now.size) + " bytes, not " + std::to_string(m.stamp.size);
  } else {
    what = "it was modified after the campaign was laid out";
  }
  throw DataError("the line list " + m.list + " has changed since 'campaign init' laid out " + dir + ": " + what +
                  "; runs done with the old list would not match the runs still to come. Lay out a new "
                  "campaign for the new list, or give --list-changed-ok to go on with it anyway");
}

}  // namespace linex::util
