// Fuzzes the reading of a campaign's own small files, which a user, a full disk or a planted file
// may damage: the whole input is read as a manifest and as a run's outcome. Each read either
// refuses with DataError and a message naming the file, or gives what, written out again and read
// back, is the same (the windows, the list and its stamp, the command; the outcome's end, lines,
// sums, error and command).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "linex-util/campaign/manifest.h"
#include "linex-util/campaign/outcome.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/shown_text.h"

namespace {

using linex::fuzzing::check;
using namespace linex::util;

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

void fuzz_manifest(const std::string& text) {
  Manifest m;
  try {
    m = parse_manifest(text, "campaign.manifest");
  } catch (const DataError& e) {
    check(starts_with(e.what(), "campaign.manifest:"), "a manifest refused names the file and the line");
    return;
  }
  check(!m.list.empty(), "a manifest read names a list");
  const Manifest back = parse_manifest(manifest_text(m), "again");
  check(back.list == m.list && back.stamp == m.stamp && back.command == m.command &&
            back.list_sha256 == m.list_sha256,
        "the manifest reads back");
  check(back.windows.size() == m.windows.size(), "every window reads back");
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    const CampaignWindow& a = m.windows[k];
    const CampaignWindow& b = back.windows[k];
    check(a.wlbeg == b.wlbeg && a.wlend == b.wlend && a.resolution == b.resolution && a.vacuum == b.vacuum,
          "a window reads back exactly");
  }
}

void fuzz_outcome(const std::string& text) {
  Outcome o;
  try {
    o = parse_outcome(text, "campaign.outcome");
  } catch (const DataError& e) {
    check(starts_with(e.what(), "campaign.outcome"), "an outcome refused names the file");
    return;
  }
  const Outcome back = parse_outcome(outcome_text(o), "again");
  check(back.end == o.end && back.code == o.code && back.done() == o.done(), "the end reads back");
  check(back.wlbeg == o.wlbeg && back.wlend == o.wlend, "the window reads back exactly");
  check(back.lines == o.lines && back.compact == o.compact && back.full == o.full && back.header == o.header,
        "the counts and sums read back");
  check(back.list_sha256 == o.list_sha256, "the list's digest reads back");
  // A text is written on its one line with its control bytes (and bytes that are not UTF-8) as
  // \xNN, which outcome_text gives a file that holds them raw: it reads back as so written, and
  // is written the same again.
  check(back.error == printable(o.error) && back.command == printable(o.command) && back.run == printable(o.run),
        "the texts read back as written");
  check(outcome_text(back) == outcome_text(o), "an outcome read back is written the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz_manifest(text);
  fuzz_outcome(text);
  return 0;
}
