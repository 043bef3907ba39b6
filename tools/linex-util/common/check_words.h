// The words of `linex-util check`'s finding on lines of a run's full line file that repeat lines
// of an earlier run into it, written once: check prints them, and the Python package's open_run
// warns in them, from the layout module generated out of this file
// (codegen/write_python_layout.cpp). Patterns whose {names} fill_words fills in (str.format in
// Python); {file} is the full line file's name as the reader of the run names it.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace linex::util::check_words {

// Every repeat is one block of records repeating an earlier block, as a list run {times} leaves
// it: "./fort.14 holds 39 lines twice: records 40..78 repeat records 1..39; a list was run twice
// into this directory; ...". {again} is empty for twice, else " " and the times less one.
inline constexpr char kRepeatedBlock[] =
    "{file} holds {lines} lines {times}: records {first}..{last} repeat records {earlier_first}..{earlier_last}"
    "{again}; a list was run {times} into this directory; {way_back}";
// Any other repeats: their count and the first few ({named}), as kRepeatNamed joined by ", ",
// then kRepeatsMore when there are more.
inline constexpr char kRepeatedLines[] =
    "{file} holds {count} lines that repeat lines of an earlier run into this directory (the same species, "
    "wavelength and lower level): {named}; lists run into it hold the same lines; {way_back}";
inline constexpr char kRepeatNamed[] = "record {record} repeats record {earlier}";
inline constexpr char kRepeatsMore[] = ", and {more} more";
// How many times, in the block's words.
inline constexpr char kTwice[] = "twice";
inline constexpr char kTimes[] = "{n} times";
// The way back: a fresh run directory, and each list run once (packed together first when they
// share lines, since pack leaves out what a later list repeats).
inline constexpr char kWayBackOneList[] =
    "make the run directory again ('linex-util init --force' with its window) and run linex once for each list";
inline constexpr char kWayBackShared[] =
    "make the run directory again ('linex-util init --force' with its window) and run linex once on the lists "
    "packed together ('linex-util pack A B OUT' leaves out the lines a later list repeats)";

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

}  // namespace linex::util::check_words
