// linex-util pack: line lists, of the kinds the table of readers holds (line_list_readers.h), to
// one packed line list (fort.11).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/pack/input_merge.h"
#include "linex-util/pack/line_collector.h"
#include "linex-util/pack/pack_summary.h"
#include "linex-util/pack/parallel_csv_reader.h"
#include "linex-util/readers/input_kind.h"
#include "linex-util/readers/line_list_readers.h"
#include "linex-util/readers/line_source.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/output_guard.h"

namespace linex::util {

namespace {

// The help before and after the kinds of input; the usage line and the kinds come from the
// table of readers.
constexpr const char* kHelpIntro =
    "\n"
    "Packs line lists into one packed line list (16-byte records sorted by vacuum wavelength),\n"
    "the file linex reads as fort.11. The last argument is the output; '-' as an input reads\n"
    "standard input. Lines of equal wavelength keep the order of the inputs and of their lines.\n"
    "OUT is replaced only when every input is valid; bad input is named by file, line and column.\n"
    "\n"
    "Each input's kind is recognised from its content (--format sets it for all of them). Inputs\n"
    "are text (a binary file is refused with what it looks like; a line may hold at most 1 MiB),\n"
    "with Unix or Windows line ends, and may be gzip-compressed (recognised by its bytes):\n";
constexpr const char* kHelpRest =
    "Options given for an input that says these itself, or does not use them, are noted as not\n"
    "used.\n"
    "\n"
    "Lines the packed format has no place for are left out and counted in the summary:\n"
    "molecules, species without a place in the species table, lines without a wavelength, log gf\n"
    "or lower-level energy. Energies in eV convert with 1 eV = 8065.543937 cm^-1. A wavelength\n"
    "outside 1 nm .. 1e7 nm (vacuum) is refused.\n"
    "\n"
    "Inputs are in priority order: a line of a later input with the same species, a lower energy\n"
    "within packing precision (the same or a neighbouring entry of the value table, or within\n"
    "1 cm^-1) and an IWL at most 1 away from a line of an earlier input is a duplicate, left out\n"
    "and counted (lines within one input are never merged).\n"
    "  --keep-duplicates  keep them all\n"
    "\n"
    "Each value becomes the index of the nearest entry of the packed format's value table (one\n"
    "step is a factor of about 1.0023; the table spans about 4.14e-17 to 2.43e16) and the\n"
    "wavelength the nearest step of its scale (about 5e-7 relative); the summary gives the\n"
    "largest change this made to each quantity.\n"
    "\n"
    "Pack never destroys what it was given. Refused with exit status 2, before anything is read\n"
    "or written: an OUT that is one of the inputs (the same file), and an existing OUT that is\n"
    "not a packed line list (text, a size that is not a multiple of 16, another kind of file),\n"
    "unless\n"
    "  --force            replace such an OUT all the same\n"
    "When every line is left out, OUT is left as it was and the exit status is 1, unless\n"
    "  --allow-empty      write the empty list\n";

// Usage lines are at most this wide, continued under the first argument.
constexpr std::size_t kUsageWidth = 94;

// pack's own options beyond --format (the readers' ones are in their table).
struct PackOption {
  const char* name;
  UsageGroup group;
};
constexpr PackOption kPackOptions[] = {
    {"keep-duplicates", UsageGroup::kKept}, {"force", UsageGroup::kOutput}, {"allow-empty", UsageGroup::kOutput}};

std::string choice_list(const std::vector<const char*>& words, const char* between) {
  std::string out;
  for (const char* w : words) out += (out.empty() ? "" : between) + std::string(w);
  return out;
}

std::vector<const char*> format_names() {
  std::vector<const char*> names;
  for (const LineListReader& r : line_list_readers()) names.push_back(r.name);
  return names;
}

// "[--format csv|vald|...] [--air] ...": --format, then by group pack's own options before the
// readers' ones.
std::vector<std::string> usage_options() {
  std::vector<std::string> out = {"[--format " + choice_list(format_names(), "|") + "]"};
  for (const UsageGroup group : {UsageGroup::kMedium, UsageGroup::kSpecies, UsageGroup::kKept, UsageGroup::kOutput}) {
    for (const PackOption& o : kPackOptions) {
      if (o.group == group) out.push_back("[--" + std::string(o.name) + "]");
    }
    for (const ReaderOption& o : reader_options()) {
      if (o.group != group) continue;
      std::string text = "[--" + std::string(o.name);
      if (o.value != nullptr) text += " " + std::string(o.value);
      if (!o.choices.empty()) text += " " + choice_list(o.choices, "|");
      out.push_back(text + "]");
    }
  }
  return out;
}

std::string usage_line() {
  const std::string lead = "usage: linex-util pack IN... OUT";
  const std::string indent(std::string("usage: linex-util pack ").size(), ' ');
  std::string out;
  std::string line = lead;
  for (const std::string& option : usage_options()) {
    if (line.size() + 1 + option.size() > kUsageWidth) {
      out += line + "\n";
      line = indent + option;
    } else {
      line += " " + option;
    }
  }
  return out + line + "\n";
}

// The kinds of input: those recognised by a sign in table order, then the one an input is when it
// shows none.
std::string kinds_help() {
  std::string signed_kinds;
  std::string fallback;
  for (const LineListReader& r : line_list_readers()) {
    (r.sign.line != nullptr || r.sign.head != nullptr ? signed_kinds : fallback) += r.help;
  }
  return signed_kinds + fallback;
}

const std::string& help_text() {
  static const std::string help = usage_line() + kHelpIntro + kinds_help() + kHelpRest;
  return help;
}

const std::string& command_summary() {
  static const std::string summary = [] {
    std::vector<const char*> names;
    for (const LineListReader& r : line_list_readers()) names.push_back(r.list_name);
    return "pack line lists (" + choice_list(names, ", ") + ") into a packed line list (fort.11)";
  }();
  return summary;
}
struct PackOptions {
  const LineListReader* format = nullptr;  // the kind of every input; nullptr: recognised
  ReaderOptions readers;
};

// Notes for the options given that the input's reader does not use: its own content says what
// they would, or they are for other kinds.
void note_unused_options(const LineListReader& reader, const ReaderOptions& options, LineCollector& collector) {
  for (const UnusedOption& u : reader.unused) {
    if (std::find(options.given.begin(), options.given.end(), u.option) != options.given.end()) {
      collector.note("--" + std::string(u.option) + " not used: " + u.reason);
    }
  }
}

void read_input(const std::string& path, const PackOptions& options, LineCollector& collector) {
  LineSource source(path);
  const LineListReader& reader = options.format != nullptr ? *options.format : recognise_input(source.head());
  collector.begin_input(source.name(), reader.label);
  note_unused_options(reader, options.readers, collector);
  if (reader.rows != nullptr) {
    read_rows_in_halves(*reader.rows(source, options.readers), source, path, collector);
  } else {
    reader.read(source, options.readers, collector);
  }
}

// Refuses (exit status 2, before anything is read or written) an output that is one of the
// inputs, and without --force one that is not a packed line list.
void guard_output(const std::vector<std::string>& inputs, const std::string& out_path, bool force) {
  if (const std::optional<FileIdentity> out = identity_of(out_path)) {
    for (const std::string& in : inputs) {
      const std::optional<FileIdentity> id = in == "-" ? identity_of_descriptor(STDIN_FILENO) : identity_of(in);
      if (id == out) {
        throw UsageError("the output " + out_path + " is the input " + (in == "-" ? "standard input" : in) +
                         " (the same file): pack never writes over an input; name another output");
      }
    }
  }
  if (const std::optional<ReplacementProblem> replaced = replacement_problem(out_path)) {
    if (!replaced->replaceable) throw UsageError("the output " + out_path + " " + replaced->problem + ": name a file");
    if (!force) {
      throw UsageError("the output " + out_path + " " + replaced->problem +
                       ": pack would replace it (did you forget to name the output?); --force replaces it");
    }
  }
}

// Merges the inputs' sorted lines into the packed list `out_path`, counting in `tally` what it
// wrote and the duplicates each input lost. True when the list went to (or replaced) the file of
// standard output.
bool write_packed_list(const std::string& out_path, const std::vector<const PackedLineStore*>& stores,
                       bool keep_duplicates, PackTally& tally) {
  OutputFile out(OutputFile::NamedByUser{out_path});
  std::vector<unsigned char> bytes;
  const std::vector<std::size_t> duplicates =
      merge_inputs(stores, keep_duplicates, [&](const PackedLine* block, std::size_t count) {
        if (bytes.size() < count * PackedLine::kSize) bytes.resize(count * PackedLine::kSize);
        for (std::size_t i = 0; i < count; ++i) {
          block[i].encode(bytes.data() + i * PackedLine::kSize);
          if (block[i].selected()) ++tally.selected;
        }
        out.write(bytes.data(), count * PackedLine::kSize);
        if (tally.packed == 0 && count > 0) tally.first_nm = vacuum_nm_of_iwl(block[0].iwl);
        if (count > 0) tally.last_nm = vacuum_nm_of_iwl(block[count - 1].iwl);
        tally.packed += count;
      });
  for (std::size_t i = 0; i < duplicates.size(); ++i) tally.inputs[i].duplicates = duplicates[i];
  out.commit();
  return out.standard_output();
}

// "option --NAME: 'VALUE' is none of A, B" unless `value` is one of `choices`.
void check_choice(const char* name, const std::string& value, const std::vector<const char*>& choices) {
  if (std::find(choices.begin(), choices.end(), value) == choices.end()) {
    throw UsageError("option --" + std::string(name) + ": '" + value + "' is none of " + choice_list(choices, ", "));
  }
}

// The readers' options from the command line: the choices first (--format among them), then the
// others, so that a bad choice is named before a bad value.
PackOptions pack_options(const ParsedArgs& args) {
  PackOptions options;
  if (const auto f = args.value("format")) {
    check_choice("format", *f, format_names());
    options.format = line_list_reader_named(*f);
  }
  for (const bool choices : {true, false}) {
    for (const ReaderOption& o : reader_options()) {
      if (o.choices.empty() == choices || !args.flag(o.name)) continue;
      const std::string value = args.value(o.name).value_or("");
      if (choices) check_choice(o.name, value, o.choices);
      o.set(options.readers, value);
      options.readers.given.push_back(o.name);
    }
  }
  return options;
}

// --format, the readers' options and pack's own.
std::vector<OptionDef> known_options() {
  std::vector<OptionDef> known = {{"format", true, '\0'}};
  for (const ReaderOption& o : reader_options()) known.push_back({o.name, o.value != nullptr || !o.choices.empty(), '\0'});
  for (const PackOption& o : kPackOptions) known.push_back({o.name, false, '\0'});
  return known;
}

void run_pack(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, known_options());
  if (args.help) {
    std::fputs(help_text().c_str(), stdout);
    return;
  }
  const char* const kWhat = "IN... OUT";
  if (args.positionals.size() < 2) throw UsageError(std::string("missing argument: expected ") + kWhat);
  const PackOptions options = pack_options(args);
  const std::vector<std::string> inputs(args.positionals.begin(), args.positionals.end() - 1);
  const std::string& out_path = args.positionals.back();
  if (out_path == "-") throw UsageError("the output must be a file, not standard output");
  if (std::count(inputs.begin(), inputs.end(), "-") > 1) throw UsageError("standard input ('-') given twice");
  guard_output(inputs, out_path, args.flag("force"));

  LineCollector collector;
  for (const std::string& in : inputs) read_input(in, options, collector);

  PackTally& tally = collector.tally();
  std::vector<const PackedLineStore*> stores;
  std::size_t lines = 0;
  for (PackedLineStore& store : collector.stores()) {
    store.sort();
    stores.push_back(&store);
    lines += store.size();
  }
  if (lines == 0 && !args.flag("allow-empty")) {
    std::fputs(render_summary(tally, out_path, false).c_str(), stdout);
    throw DataError(std::string("nothing to pack: ") +
                    (tally.left_out.empty() ? "the inputs hold no line" : "every line was left out") + "; " + out_path +
                    " is left as it was (--allow-empty writes an empty list)");
  }
  const bool into_standard_output = write_packed_list(out_path, stores, args.flag("keep-duplicates"), tally);
  // Never into the list itself.
  std::fputs(render_summary(tally, out_path).c_str(), into_standard_output ? stderr : stdout);
}

}  // namespace

const Command kPackCommand = {"pack", command_summary().c_str(), help_text().c_str(), run_pack};

}  // namespace linex::util
