// The words of `linex-util check`'s finding on lines of a run's full line file that repeat lines
// of an earlier run into it, written once: check prints them, and the Python package's open_run
// warns in them, from the layout module generated out of this file
// (codegen/write_python_layout.cpp). Patterns whose {names} fill_words fills in (str.format in
// Python); {file} is the full line file's name as the reader of the run names it.
#pragma once

#include <cstddef>

#include "linex-util/common/campaign_vocabulary.h"

namespace linex::util::check_words {

using campaign_words::fill_words;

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
// How many repeats kRepeatedLines names.
inline constexpr std::size_t kNamedRepeats = 3;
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

}  // namespace linex::util::check_words
