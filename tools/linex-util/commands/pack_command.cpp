// linex-util pack: line lists, of the kinds the table of readers holds (line_list_readers.h), to
// one packed line list (fort.11).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/commands/pack_help.h"
#include "linex-util/common/errors.h"
#include "linex-util/pack/input_merge.h"
#include "linex-util/pack/line_collector.h"
#include "linex-util/pack/list_sources.h"
#include "linex-util/pack/pack_summary.h"
#include "linex-util/pack/parallel_csv_reader.h"
#include "linex-util/readers/input_kind.h"
#include "linex-util/readers/line_list_readers.h"
#include "linex-util/readers/line_source.h"
#include "linex-util/readers/species_codes.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/output_guard.h"

namespace linex::util {

namespace {

struct PackOptions {
  const LineListReader* format = nullptr;  // the kind of every input; nullptr: recognised
  ReaderOptions readers;
};

// Whether the merge of several inputs uses the reader option `name` too.
bool merge_uses(std::string_view name) {
  for (const ReaderOption& o : reader_options()) {
    if (o.merge && name == o.name) return true;
  }
  return false;
}

// Notes for the options given that the input's reader does not use: its own content says what
// they would, or they are for other kinds; not for those the merge of `several_inputs` uses.
void note_unused_options(const LineListReader& reader, const ReaderOptions& options, bool several_inputs,
                         LineCollector& collector) {
  for (const UnusedOption& u : reader.unused) {
    if (several_inputs && merge_uses(u.option)) continue;
    if (std::find(options.given.begin(), options.given.end(), u.option) != options.given.end()) {
      collector.note("--" + std::string(u.option) + " not used: " + u.reason);
    }
  }
}

void read_input(const std::string& path, const PackOptions& options, bool several_inputs, LineCollector& collector) {
  LineSource source(path);
  const LineListReader& reader = options.format != nullptr ? *options.format : recognise_input(source.head());
  collector.begin_input(source.name(), reader.label);
  note_unused_options(reader, options.readers, several_inputs, collector);
  if (reader.rows != nullptr) {
    read_rows_in_halves(*reader.rows(source, options.readers), source, path, collector);
  } else {
    reader.read(source, options.readers, collector);
  }
  // A list whose ions would all be lost for a convention it does not follow is refused, before
  // anything is written, unless the convention was named.
  const std::vector<std::string>& given = options.readers.given;
  if (std::find(given.begin(), given.end(), "species-convention") == given.end()) {
    const InputTally& in = collector.tally().inputs.back();
    if (const std::optional<std::string> refusal = species_convention_refusal(in.name, in.species_codes)) {
      throw UsageError(*refusal);
    }
    if (const std::optional<std::string> error = held_species_code_error(in.name, in.species_codes)) {
      throw DataError(*error);
    }
  }
}

// Refuses (exit status 2, before anything is read or written) an output that is one of the
// inputs or a symbolic link to a file (even with --force: the file may be shared, as a campaign's
// list is by every run's fort.11), and without --force one that is not a packed line list.
void guard_output(const std::vector<std::string>& inputs, const std::string& out_path, bool force) {
  if (const std::optional<std::string> in = input_named_as(out_path, inputs)) {
    throw UsageError("the output " + out_path + " is the input " + *in +
                     " (the same file): pack never writes over an input; name another output");
  }
  if (const std::optional<std::string> file = linked_file_of(out_path)) {
    throw UsageError("the output " + out_path + " is a symbolic link to " + *file +
                     ": pack never writes through a link; name " + *file + " itself to replace it");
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
// wrote and what the merge left out of each input, and writes the list's sources file beside it
// (not beside a list written as a stream, which has no place). True when the list went to (or
// replaced) the file of standard output.
bool write_packed_list(const std::string& out_path, const std::vector<PackedLineStore*>& stores,
                       const MergeOptions& merge, PackTally& tally, ListSources& sources) {
  OutputFile out(OutputFile::NamedByUser{out_path});
  std::vector<unsigned char> bytes;
  MergeResult merged =
      merge_inputs(stores, merge, [&](const PackedLine* block, const LineOrigin* origins, std::size_t count) {
        if (bytes.size() < count * PackedLine::kSize) bytes.resize(count * PackedLine::kSize);
        for (std::size_t i = 0; i < count; ++i) {
          block[i].encode(bytes.data() + i * PackedLine::kSize);
          sources.add(bytes.data() + i * PackedLine::kSize, origins[i]);
          if (block[i].selected()) ++tally.selected;
        }
        out.write(bytes.data(), count * PackedLine::kSize);
        if (tally.packed == 0 && count > 0) tally.first_nm = vacuum_nm_of_iwl(block[0].iwl);
        if (count > 0) tally.last_nm = vacuum_nm_of_iwl(block[count - 1].iwl);
        tally.packed += count;
      });
  for (std::size_t i = 0; i < merged.inputs.size(); ++i) tally.inputs[i].merge = std::move(merged.inputs[i]);
  tally.cross_totals = std::move(merged.totals);
  // Both files finished before either replaces what was there.
  if (!out.stream()) sources.finish_beside(out_path);
  out.commit();
  sources.publish();
  return out.standard_output();
}

// "option --NAME: 'VALUE' is none of A, B" unless `value` is one of `choices`.
void check_choice(const char* name, const std::string& value, const std::vector<const char*>& choices) {
  if (std::find(choices.begin(), choices.end(), value) == choices.end()) {
    throw UsageError("option --" + std::string(name) + ": '" + value + "' is none of " + word_list(choices, ", "));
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
  for (const ReaderOption& o : reader_options()) {
    known.push_back({o.name, o.value != nullptr || !o.choices.empty(), '\0'});
  }
  for (const PackOption& o : kPackOptions) known.push_back({o.name, false, '\0'});
  return known;
}

void run_pack(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, known_options());
  if (args.help) {
    std::fputs(pack_help_text().c_str(), stdout);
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

  std::future<InputDigests> digests = start_input_digests(inputs);
  LineCollector collector;
  for (const std::string& in : inputs) read_input(in, options, inputs.size() > 1, collector);

  PackTally& tally = collector.tally();
  std::vector<PackedLineStore*> stores;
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
  ListSources sources(collector, inputs, digests);
  const MergeOptions merge{args.flag("keep-duplicates"), args.flag("keep-multiplet-totals")};
  const bool into_standard_output = write_packed_list(out_path, stores, merge, tally, sources);
  // Never into the list itself.
  std::fputs(render_summary(tally, out_path).c_str(), into_standard_output ? stderr : stdout);
}

}  // namespace

const Command kPackCommand = {"pack", pack_command_summary().c_str(), pack_help_text().c_str(), run_pack};

}  // namespace linex::util
