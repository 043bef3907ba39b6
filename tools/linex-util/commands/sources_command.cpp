// linex-util sources: where the lines of a run (or of a packed list's window) came from, as the
// list's sources file records it: the references they cite, each line's input and line, and the
// entries of a BibTeX file for the codes cited.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "format/species.h"
#include "linex-util/campaign/campaign_sources.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/bibtex.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/common/table_writer.h"
#include "linex-util/run_files/run_sources.h"
#include "linex-util/run_files/small_file.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util sources [DIR] [--csv] [--lines] [--bib FILE.bib]\n"
    "       linex-util sources LIST --window A B [--csv] [--lines] [--bib FILE.bib]\n"
    "       linex-util sources --campaign DIR [--csv] [--lines] [--bib FILE.bib]\n"
    "\n"
    "Where the lines of the run directory DIR (default: the working directory) came from, as the\n"
    "sources file pack writes beside the packed list (LIST.sources) records it: each line's\n"
    "input and its line there, and the references the input gives for its quantities. The k-th\n"
    "record of the full line file (fort.14) is found in the list by redoing the run's selection\n"
    "(its window, the lines marked for conversion). With --window, the records of the packed list\n"
    "LIST from A to B nm (vacuum) instead. With --campaign, the union over the campaign DIR's done\n"
    "runs (--lines then starts with a column run); the runs not done are counted on standard\n"
    "error.\n"
    "\n"
    "  (default)      one row per reference: its code, its text, how many lines cite it, for\n"
    "                 which quantities; then how many lines cite none, and the inputs they came\n"
    "                 from (path, kind, size and SHA-256, medium and units, isotopic scaling)\n"
    "  --csv          the same as CSV: reference,text,lines,quantities\n"
    "  --lines        one row per line: record,wavelength_nm,species,input,input_line and the\n"
    "                 code cited for each quantity, QUANTITY_ref (wavelength, lower_energy,\n"
    "                 upper_energy, log_gf, radiative_damping, stark_damping, waals_damping,\n"
    "                 lande, lower_lande, upper_lande, line); with --csv as CSV\n"
    "  --bib FILE.bib the entries of FILE.bib whose keys are the codes cited, in order of first\n"
    "                 citation, as they stand in the file; a code the file lacks is named on\n"
    "                 standard error\n"
    "\n"
    "A list without a sources file, or with one that does not describe it (changed or replaced\n"
    "after packing), is an error: nothing is guessed. Records of the full line file before the\n"
    "run's own lines (NLINES above 0 before it, or another list run into the same files) cannot\n"
    "be placed: they are named on standard error and the exit status is 1, after the rest.\n"
    "\n"
    "Exit status: 0 when every line is placed, 1 otherwise or on bad data, 2 on bad usage.\n";

// 64 << 20 is 67,108,864 bytes (64 MiB), the bound print_bib hands to read_small_file for the
// --bib file.
constexpr std::size_t kBibBytes = 64u << 20;

// One reference as the rows show it: its code and text, the lines citing it and for what.
struct ReferenceRow {
  std::string code;
  std::string text;
  std::uint64_t lines = 0;
  unsigned quantities = 0;  // a bit per quantity of the tables
};

// Merges the citations of every line into rows, in order of first citation; print_bib relies on
// that order too. The index maps a (code, text) pair to its position in rows, so table entries
// equal in both share a row, while one code with two texts gives two rows.
std::vector<ReferenceRow> reference_rows(const LinesSources& s) {
  std::vector<ReferenceRow> rows;
  std::map<std::pair<std::string, std::string>, std::size_t> index;
  for (const SourcedLine& l : s.lines) {
    // The check must come before sets is indexed: kNoCitations marks a line without a set and is
    // no position in that table.
    if (l.source.set == kNoCitations) continue;
    // Rows this one line has counted towards already. A line citing the same reference for two
    // quantities sets two bits in its row but adds 1 to its lines, not 2.
    std::vector<std::size_t> cited;
    for (const Citation& c : s.tables.sets[l.source.set]) {
      const SourceReference& r = s.tables.references[c.reference];
      // rows.size() is the position the new row is about to take; when the pair is known,
      // try_emplace leaves the index alone and returns the old position. The push_back must
      // therefore follow at once, to keep index and rows in step.
      const auto [it, added] = index.try_emplace({r.code, r.text}, rows.size());
      if (added) rows.push_back({r.code, r.text, 0, 0});
      rows[it->second].quantities |= 1u << c.quantity;
      if (std::find(cited.begin(), cited.end(), it->second) == cited.end()) cited.push_back(it->second);
    }
    for (const std::size_t r : cited) ++rows[r].lines;
  }
  return rows;
}

// Bit q stands for s.tables.quantities[q], so bits 9 (binary 1001) gives the names at 0 and 3,
// joined by a blank. The names come in the table's order, whatever order the citations had; 0
// gives an empty string.
std::string quantities_text(const LinesSources& s, unsigned bits) {
  std::string out;
  for (std::size_t q = 0; q < s.tables.quantities.size(); ++q) {
    if ((bits >> q) & 1u) out += (out.empty() ? "" : " ") + s.tables.quantities[q];
  }
  return out;
}

// The inputs the lines came from, each with what identifies it and its conventions.
void print_inputs(const LinesSources& s) {
  std::vector<std::uint64_t> lines(s.tables.inputs.size());
  // Counted first, because the loop below leaves out inputs that gave none of these lines, such as
  // those a window does not reach. at() throws on an input number outside the table instead of
  // writing past the counts.
  for (const SourcedLine& l : s.lines) ++lines.at(l.source.input);
  std::printf("from %s, packed from:\n", printable(s.list).c_str());
  for (std::size_t i = 0; i < s.tables.inputs.size(); ++i) {
    if (lines[i] == 0) continue;
    const SourceInput& in = s.tables.inputs[i];
    std::printf("  %s (%s): %s; %s\n", printable(in.path).c_str(), printable(in.kind).c_str(),
                counted(lines[i], "line").c_str(),
                in.has_digest ? (std::to_string(in.size) + " bytes, SHA-256 " + hex_digest(in.sha256)).c_str()
                              : "read from standard input, no digest");
    if (!in.conventions.empty()) std::printf("    %s\n", printable(in.conventions).c_str());
    if (in.scaling != IsotopicScaling::kNotSaid) {
      std::printf("    oscillator strengths %s by the solar isotopic ratios\n",
                  in.scaling == IsotopicScaling::kScaled ? "scaled" : "not scaled");
    }
  }
}

void print_references(const LinesSources& s, bool csv) {
  const std::vector<ReferenceRow> rows = reference_rows(s);
  TableWriter table(stdout, {{"reference", 10, true}, {"text", 40, true}, {"lines", 6}, {"quantities", 0, true}}, csv);
  table.header();
  for (const ReferenceRow& r : rows) {
    // CSV carries code and text as recorded, for programs to read; the table for people passes
    // them through printable.
    table.row({csv ? r.code : printable(r.code), csv ? r.text : printable(r.text), std::to_string(r.lines),
               quantities_text(s, r.quantities)});
  }
  // CSV ends with its rows: the sentences that follow would not parse as records.
  if (csv) return;
  // These lines appear in no row above, since reference_rows passes over them. The lines column
  // need not add up to the total either: a line citing two references counts in both rows.
  const auto uncited = static_cast<std::uint64_t>(
      std::count_if(s.lines.begin(), s.lines.end(), [](const SourcedLine& l) { return l.source.set == kNoCitations; }));
  std::printf("%s of %s %s no reference (--lines gives the input and line of each)\n",
              counted(uncited, "line").c_str(), std::to_string(s.lines.size()).c_str(), uncited == 1 ? "cites" : "cite");
  print_inputs(s);
}

// A code that species_of_ispx does not know is shown as its number, so the line still gets its
// row.
std::string species_text(std::int32_t ispx) {
  const std::optional<Species> sp = species_of_ispx(ispx);
  return sp ? species_name(*sp) : std::to_string(ispx);
}

// One row per line; `run_of`, when not empty, names each line's run in a first column.
void print_lines(const LinesSources& s, const std::vector<std::string>& run_of, bool csv) {
  std::vector<Column> columns;
  if (!run_of.empty()) columns.push_back({"run", 6, true});
  // The number of columns before record: 1 when a run column leads, otherwise 0. The cell
  // positions of the citations below are counted from it.
  const std::size_t lead = columns.size();
  for (const Column& c : std::vector<Column>{
           {"record", 8}, {"wavelength_nm", 14}, {"species", 8, true}, {"input", 12, true}, {"input_line", 10}}) {
    columns.push_back(c);
  }
  // One column per quantity, in the table's order, so that a citation's quantity number is also
  // its offset among these columns.
  for (const std::string& q : s.tables.quantities) columns.push_back({q + "_ref", 0, true});
  TableWriter table(stdout, columns, csv);
  table.header();
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    const SourcedLine& l = s.lines[i];
    const SourceInput& in = s.tables.inputs.at(l.source.input);
    std::vector<std::string> cells;
    // run_of runs parallel to s.lines: entry i names the run of line i, so when not empty it must
    // hold as many entries as there are lines.
    if (!run_of.empty()) cells.push_back(run_of[i]);
    for (std::string c : {std::to_string(l.record), shortest(l.wavelength_nm), species_text(l.ispx),
                          csv ? in.path : printable(in.path), std::to_string(l.source.line)}) {
      cells.push_back(std::move(c));
    }
    // Pads the row with empty cells up to the full width: a quantity without a citation stays
    // empty, and the assignments below stay inside the vector.
    cells.resize(columns.size());
    if (l.source.set != kNoCitations) {
      for (const Citation& c : s.tables.sets[l.source.set]) {
        const std::string& code = s.tables.references[c.reference].code;
        // The 5 is the count of fixed columns from record to input_line, and must change with that
        // list. For quantity 3 the cell is 0 + 5 + 3 = 8, or 9 with a run column in front.
        cells[lead + 5 + c.quantity] = csv ? code : printable(code);
      }
    }
    table.row(cells);
  }
}

void print_bib(const LinesSources& s, const std::string& bib_path) {
  const std::vector<BibEntry> entries = bibtex_entries(read_small_file(bib_path, {kBibBytes, true}), bib_path);
  for (const ReferenceRow& r : reference_rows(s)) {
    // The key must equal the code exactly, upper and lower case included; of several entries with
    // the same key, the first in the file is taken.
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const BibEntry& e) { return e.key == r.code; });
    // A missing entry is reported on standard error and the loop goes on, so standard output holds
    // nothing but BibTeX and the other entries still come out.
    if (it == entries.end()) {
      std::fprintf(stderr, "linex-util sources: %s has no entry for %s (cited by %s)\n", printable(bib_path).c_str(),
                   printable(r.code).c_str(), counted(r.lines, "line").c_str());
      continue;
    }
    std::printf("%s\n\n", it->text.c_str());
  }
}

// `--window A B` taken out of `raw`, which keeps the rest.
std::optional<std::pair<double, double>> take_window(std::vector<std::string>& raw) {
  // Works on the raw arguments, before parse_args, whose option table in run_sources_command has
  // no --window: this option takes two values.
  const auto at = std::find(raw.begin(), raw.end(), "--window");
  if (at == raw.end()) return std::nullopt;
  // The distance counts the option itself: "--window 500 600" at the end of the arguments gives 3,
  // "--window 500" gives 2 and is refused. The check keeps at + 1 and at + 2 inside the vector.
  if (raw.end() - at < 3) throw UsageError("option --window: expected two wavelengths, A B (nm)");
  const double a = parse_double_option("window", *(at + 1));
  const double b = parse_double_option("window", *(at + 2));
  // Written as a negation so that a NaN, which compares false with everything, is refused as well.
  // A equal to B passes.
  if (!(a <= b)) throw UsageError("option --window: A must not exceed B");
  raw.erase(at, at + 3);
  return std::make_pair(a, b);
}

void run_sources_command(const std::vector<std::string>& given) {
  std::vector<std::string> raw = given;
  const std::optional<std::pair<double, double>> window = take_window(raw);
  const ParsedArgs args = parse_args(
      raw, {{"csv", false, '\0'}, {"lines", false, '\0'}, {"bib", true, '\0'}, {"campaign", true, '\0'}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  if (args.positionals.size() > 1) throw UsageError("unexpected argument '" + args.positionals[1] + "'");
  if (window && args.positionals.empty()) throw UsageError("--window needs the packed list: LIST --window A B");
  const std::optional<std::string> campaign = args.value("campaign");
  if (campaign && (window || !args.positionals.empty())) {
    throw UsageError("--campaign DIR names the campaign: no DIR, LIST or --window besides");
  }
  if (args.value("bib") && (args.flag("csv") || args.flag("lines"))) {
    throw UsageError("--bib writes BibTeX entries: not with --csv or --lines");
  }
  const std::string where = args.positionals.empty() ? "." : args.positionals[0];
  // Without --campaign this stays as constructed, and its run_of is what print_lines tests to
  // leave out the run column.
  CampaignSources union_of;
  if (campaign) union_of = campaign_sources(*campaign);
  // Only the lines member is moved from; not_done, runs and run_of are still read below. The usage
  // checks above have ruled out --campaign together with --window, so the order of the two tests
  // decides nothing.
  const LinesSources s = campaign ? std::move(union_of.lines)
                         : window ? list_window_sources(where, window->first, window->second)
                                  : run_sources(where);
  if (campaign && union_of.not_done > 0) {
    std::fprintf(stderr, "linex-util sources: %s of %zu not done, not in these sources\n",
                 counted(union_of.not_done, "run").c_str(), union_of.runs);
  }

  if (const auto bib = args.value("bib")) {
    print_bib(s, *bib);
  } else if (args.flag("lines")) {
    print_lines(s, union_of.run_of, args.flag("csv"));
  } else {
    print_references(s, args.flag("csv"));
  }
  // Comes last, so the records that could be placed are printed before the error ends the command.
  // An unplaced_last of 0 means that no record was left out.
  if (s.unplaced_last > 0) {
    // Standard output may be buffered; flushing it first puts the rows ahead of the error message
    // when both go to the same place.
    std::fflush(stdout);
    throw DataError("records " + std::to_string(s.unplaced_first) + " to " + std::to_string(s.unplaced_last) +
                    " of the full line file cannot be placed: they come before the run's own lines (NLINES above 0 "
                    "before the run, or another list run into the same files), and are not in these sources");
  }
}

}  // namespace

const Command kSourcesCommand = {"sources", "where a run's lines came from: their inputs and references (BibTeX too)",
                                 kHelp, run_sources_command};

}  // namespace linex::util
