// A list of a campaign's runs, one number a line ("000012"): what `campaign submit` writes for
// each submission and `campaign run --runs` reads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace linex::util {

// The list's text: one run name a line.
std::string run_list_text(const std::vector<std::size_t>& runs);

// The runs the file `path` lists, in its order, each once (where it is first named); blank lines
// and blanks around a name are passed over. DataError naming the file and line for a name that is not one of the `run_count` runs of
// the campaign, and when the file cannot be read.
std::vector<std::size_t> read_run_list(const std::string& path, std::size_t run_count);

}  // namespace linex::util
