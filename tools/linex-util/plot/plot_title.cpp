/*
 * Builds a plot's title and the run name inside it from a line file's path. file_plot_title()
 * makes the file's directory absolute, shortens it to a run name and passes both name and record
 * count to plot_title(), which joins the text. Paths are handled purely as text, split into
 * elements and joined again; only the working directory is asked of the system.
 */
#include "linex-util/plot/plot_title.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "system/posix_io.h"
#include "linex-util/common/number_text.h"

namespace linex::util {

namespace {

// Empty elements are dropped, so "/a//b/" gives "a" and "b", and "/" gives none.
std::vector<std::string> path_elements(const std::string& path) {
  std::vector<std::string> elements;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) elements.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return elements;
}

bool generic(const std::string& name) {
  static constexpr std::array<std::string_view, 6> kGenericNames = {"run", "runs", "work", "output", "out", "tmp"};
  // The cast matters: isalpha() is undefined for negative values, which bytes of UTF-8 names can
  // be.
  const bool has_letter = std::any_of(name.begin(), name.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
  });
  // The match is exact, case included: "Run" and "run2" are not generic.
  return !has_letter || std::find(kGenericNames.begin(), kGenericNames.end(), name) != kGenericNames.end();
}

}  // namespace

std::string plot_title(const TitleFacts& f) {
  std::string title = "log gf of " + counted(f.records, "line");
  if (f.file_name != "fort.14") title += " in " + f.file_name;
  title += ", run " + f.run;
  if (f.window) {
    // The window's ends may come in either order; the title puts the smaller first.
    const double lo = std::min(f.window->begin_nm, f.window->end_nm);
    const double hi = std::max(f.window->begin_nm, f.window->end_nm);
    title += ", window " + rounded(lo, 4) + "\xE2\x80\x93" + rounded(hi, 4) + " nm " +
             (f.window->air ? "in air" : "in vacuum");
  }
  return title;
}

std::string file_plot_title(const std::string& path, std::uint64_t records, const std::optional<TitleWindow>& window) {
  // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  return plot_title({records, path.substr(path.find_last_of('/') + 1), run_name(absolute_directory_of(path)), window});
}

std::string run_name(const std::string& directory) {
  const std::vector<std::string> elements = path_elements(directory);
  if (elements.empty()) return "/";
  constexpr std::size_t kMostElements = 3;
  // For /data/ha/runs/000412, first goes from 3 to 2 to 1, where three elements are reached.
  std::size_t first = elements.size() - 1;
  while (first > 0 && elements.size() - first < kMostElements && generic(elements[first])) --first;
  std::string name = elements[first];
  for (std::size_t i = first + 1; i < elements.size(); ++i) name += "/" + elements[i];
  return name;
}

std::string absolute_directory_of(const std::string& file, const std::string& cwd) {
  const std::string path = !file.empty() && file[0] == '/' ? file : cwd + "/" + file;
  std::vector<std::string> elements = path_elements(path);
  if (!elements.empty()) elements.pop_back();  // the file's own name
  std::vector<std::string> resolved;
  for (const std::string& e : elements) {
    if (e == ".") continue;
    if (e == "..") {
      // At the root ".." has nothing to remove and is ignored.
      if (!resolved.empty()) resolved.pop_back();
      continue;
    }
    resolved.push_back(e);
  }
  std::string dir;
  for (const std::string& e : resolved) dir += "/" + e;
  return dir.empty() ? "/" : dir;
}

std::string absolute_directory_of(const std::string& file) {
  std::string cwd;
  if (!posix::working_directory(cwd).ok()) cwd = ".";
  return absolute_directory_of(file, cwd);
}

}  // namespace linex::util
