/*
 * Turns run indices into lines of run names and parses such lines back into indices, stopping at
 * the first name that is not a run of the campaign.
 */
#include "linex-util/campaign/run_list.h"

#include <unordered_set>

#include "linex-util/campaign/manifest.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/run_files/small_file.h"

namespace linex::util {

std::string run_list_text(const std::vector<std::size_t>& runs) {
  std::string text;
  for (const std::size_t k : runs) text += run_name(k) + "\n";
  return text;
}

std::vector<std::size_t> read_run_list(const std::string& path, std::size_t run_count) {
  const std::string text = read_small_file(path, kListingFile);
  std::vector<std::size_t> runs;
  std::unordered_set<std::size_t> named;
  std::size_t at = 0, line_number = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline is still read; at then passes the end of the text and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string name(trim(std::string_view(text).substr(at, end - at)));
    at = end + 1;
    ++line_number;
    if (name.empty()) continue;
    // The name's form is tested first, so std::stoul is not given arbitrary text. With 12 runs,
    // "000011" is the last one accepted.
    if (!is_run_name(name) || std::stoul(name) >= run_count) {
      throw DataError(path + ":" + std::to_string(line_number) + ": '" + name + "' is not a run of the campaign");
    }
    // A run named twice is run once: the second name would find the first one's claim held.
    if (named.insert(std::stoul(name)).second) runs.push_back(std::stoul(name));
  }
  return runs;
}

}  // namespace linex::util
