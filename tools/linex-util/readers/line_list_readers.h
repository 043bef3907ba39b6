// The kinds of line list pack reads, one row each: its name, the label of its inputs in the
// summary, how its content is recognised, the options it uses (and why it does not use the
// others), its paragraph of `pack --help`, and its read function. Pack's command, its help, the
// recognition of an input's kind, the tests of the fuzz seeds and the table of docs/packing.md
// all read this table: a new kind of line list is a reader and a row here.
//
// Rows are aggregates with designated initializers: a field added later defaults to "none" in
// every row that does not set it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/species.h"
#include "linex-util/readers/line_sink.h"
#include "linex-util/readers/line_source.h"
#include "linex-util/readers/species_codes.h"

namespace linex::util {

// Every reader's options, as the command line gave them; each reader takes the ones it uses.
struct ReaderOptions {
  bool air = false;     // a list that could be either is in air (above 200 nm)
  bool vacuum = false;  // a list that is in air unless told is in vacuum
  std::optional<Species> species;  // the species of a list of one spectrum that does not name it
  SpeciesConvention species_convention = SpeciesConvention::kHundredths;
  bool keep_multiplet_totals = false;
  std::vector<std::string> given;  // the names of the options given
};

// Where an option stands in pack's usage line: by group, pack's own options of a group before
// the readers' ones.
enum class UsageGroup { kMedium, kSpecies, kKept, kOutput };

// An option of pack that readers use.
struct ReaderOption {
  const char* name = nullptr;      // without its dashes: "species"
  UsageGroup group = UsageGroup::kMedium;
  const char* value = nullptr;     // its value in the usage line ("Z.ss"); nullptr for a flag or choice
  std::vector<const char*> choices{};  // the words it takes, where it takes one of a few
  // Sets the option from its value ("" for a flag; one of `choices` for a choice). UsageError,
  // naming the option, for a value it cannot take.
  void (*set)(ReaderOptions& options, const std::string& value) = nullptr;
  // Whether pack's merge of several inputs uses it too, whatever their kinds (then no reader's
  // ground for not using it is noted).
  bool merge = false;
};

// The options readers use, in the order of pack's usage line within their groups.
std::span<const ReaderOption> reader_options();

// A reader's ground for not using an option given (a note in the summary): "--NAME not used:
// REASON".
struct UnusedOption {
  const char* option = nullptr;
  const char* reason = nullptr;
};

// A reader of a list whose rows do not depend on one another: its header read once, then the rows
// of any part of the input, so that parts can be read at once (pack reads large files in halves).
class RowReader {
 public:
  virtual ~RowReader() = default;
  // Hands every row of `rows` (the rest of the input the header came from, or a part of the same
  // file) to `sink`. May run on several threads at once.
  virtual void read_rows(LineSource& rows, LineSink& sink) const = 0;
  // A note on the whole input once every row is read, given the shortest vacuum wavelength packed
  // (nm; infinity for none).
  virtual std::optional<std::string> closing_note(double shortest_packed_nm) const = 0;
};

// How a kind of list shows in its first lines. An input is of the first kind whose line sign one
// of its first four non-blank lines (trimmed) shows, the earlier line first and on one line the
// earlier row; else of the first kind whose head sign its head shows; else of the row that has no
// sign (pack's own CSV).
struct ContentSign {
  bool (*line)(std::string_view line) = nullptr;
  int lines = 1;  // how many of the first non-blank lines may show the line sign (1 to 4)
  bool (*head)(std::string_view head) = nullptr;  // the head without its byte-order mark
  const char* doc = nullptr;  // the signs in words, for docs/packing.md
};

struct LineListReader {
  const char* name = nullptr;       // the value of --format: "vald"
  const char* list_name = nullptr;  // in the command's one-line summary: "VALD3"
  const char* label = nullptr;      // of its inputs in pack's summary, until the reader says more
  ContentSign sign{};
  std::vector<const char*> options{};  // the names of the reader options it uses
  std::vector<UnusedOption> unused{};  // a reason for each other reader option, in the order noted
  const char* help = nullptr;        // its lines of `pack --help`, indented by two
  // Exactly one of these reads an input of this kind into `sink`; DataError naming the line and
  // column of bad input.
  void (*read)(LineSource& source, const ReaderOptions& options, LineSink& sink) = nullptr;
  std::unique_ptr<RowReader> (*rows)(LineSource& source, const ReaderOptions& options) = nullptr;
  // pack's options for the fuzz harness of this reader (fuzz/), after --format NAME, and the
  // harness's name, whose seeds are fuzz/corpus/HARNESS/.
  std::vector<const char*> fuzz_options{};
  const char* fuzz_harness = nullptr;
};

// Every kind, in the order of --format's values.
std::span<const LineListReader> line_list_readers();

// The kind named `name` (a value of --format); nullptr for none.
const LineListReader* line_list_reader_named(std::string_view name);

}  // namespace linex::util
