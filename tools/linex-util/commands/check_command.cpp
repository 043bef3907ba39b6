// linex-util check: whether a run directory's files are what a clean run leaves, without
// changing them; one line per finding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "format/iwl_scale.h"
#include "format/line_file_shape.h"
#include "format/window.h"
#include "format/write_batches.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/check_words.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/repeated_lines.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/run_inspection.h"
#include "linex-util/run_files/sources_file.h"
#include "system/run_lock.h"

namespace linex::util {

namespace {

// Printed by run_check for --help and also held by kCheckCommand. The conditions it states
// (16-byte records, finite and ordered window, positive RATIOLG) are tested separately in the
// report functions below, so a change to a test needs the matching change here.
constexpr const char* kHelp =
    "usage: linex-util check [DIR]\n"
    "\n"
    "Reads the run directory DIR (default: the working directory) and reports, one line per\n"
    "finding, whether its files are what clean runs of linex leave. Nothing is changed.\n"
    "\n"
    "The files are those linex would use when run in DIR: fort.11, fort.12, fort.14 and fort.93,\n"
    "or the names FORT11, FORT12, FORT14 and FORT93 give (a relative name is taken in DIR).\n"
    "\n"
    "  run header (fort.93)   one whole record; WLBEG..WLEND finite and ordered; RATIOLG positive\n"
    "                         and finite; NLINES not negative\n"
    "  line files (fort.12,   every record whole and framed with its payload size (32 and 224\n"
    "  fort.14)               bytes), the last one not torn; both hold NLINES records, not more\n"
    "                         (linex refuses records past NLINES); record k of one and record k\n"
    "                         of the other describe the same line (same ISPX and ENLO); no line\n"
    "                         of fort.14 repeats one that an earlier run wrote (a list run twice)\n"
    "  line list (fort.11)    whole 16-byte records sorted by wavelength; the header's window\n"
    "                         overlaps it\n"
    "  sources (LIST.sources)  when the list has one (pack writes it beside the list): it is\n"
    "                         whole and describes this list, every record of it\n"
    "  all four               no two of them one file (linex refuses that)\n"
    "  line files and header  no other name (hard link) for them: another run would write them\n"
    "\n"
    "Each line starts with ok, note or problem; a problem says what to do, and a last line says\n"
    "whether 'linex-util repair' mends the line files. When a run holds the run directory's lock,\n"
    "a note says so: its files are changing. A file that is not a regular file (a device or a\n"
    "pipe) is not read, and the last line names it instead of saying that all checks hold.\n"
    "\n"
    "Exit status: 0 when every check made holds, 1 when something is wrong, 2 on bad usage.\n";

// Longest distance a killed run leaves the compact file ahead of the full file.
constexpr std::uint64_t kBatchRecords = kMostRecordsAheadAfterKill;

// Prints each finding as it is made and keeps nothing but the number of problems. That number
// decides the command's outcome in conclude, and run_check compares it before and after
// report_line_files to learn whether the line files caused any. A finding therefore has to go
// through problem() to make the check fail; ok, note and next leave the count alone.
class Findings {
 public:
  void ok(const std::string& text) { line("ok", text); }
  void note(const std::string& text) { line("note", text); }
  void problem(const std::string& text) {
    line("problem", text);
    ++problems_;
  }
  void next(const std::string& text) { line("next", text); }
  int problems() const { return problems_; }

 private:
  // A finding may quote a name from the environment or bytes of a file: their control bytes are
  // written out, never sent to the terminal.
  static void line(const char* level, const std::string& text) {
    // The level is padded to 8 characters and followed by a space, so the texts line up: "problem"
    // gets one blank of padding, "ok" gets six.
    std::printf("%-8s %s\n", level, printable(text).c_str());
  }
  int problems_ = 0;
};

// What the report functions need in order to name files and commands in their messages. run_check
// fills files and repair first, and recount after the files have been inspected; report_header and
// conclude read recount, so it must be set before either runs.
struct Context {
  RunFiles files;
  std::string repair;  // the repair command for this directory, as the user would type it
  std::string header_fix = "write a correct header (for a new run directory: 'linex-util init')";
  bool recount = false;  // repair --nlines-from-files can set a negative NLINES from the line files
};

std::string count_text(std::uint64_t n) { return std::to_string(n); }

std::string nm(double v) { return fixed(v, 4); }

// The header's values, when they are usable for comparisons.
struct HeaderValues {
  // Set by report_header when WLBEG and WLEND are finite and ordered. It stays false when no
  // header was read, and report_list then skips the comparison of window and list.
  bool window_ok = false;
  std::optional<std::int32_t> nlines_field;  // NLINES as the header holds it, when it was read
  std::optional<std::uint64_t> nlines;       // NLINES as a count, when it is not negative
  double wlbeg = 0.0, wlend = 0.0, ratiolg = 0.0;
};

// Reports on the header and returns its values for the later comparisons. Faults do not stop it at
// the first one: window, RATIOLG and NLINES are tested independently, so a single header can give
// three problems. With no header at all, the returned values keep their defaults, and the counts
// and window tests that depend on them are skipped.
HeaderValues report_header(Findings& out, const HeaderFacts& facts, const Context& c) {
  HeaderValues v;
  if (!facts.header) {
    out.problem(*facts.problem + "; linex needs one whole run header record: " + c.header_fix);
    return v;
  }
  const RunHeader& h = *facts.header;
  const std::string& path = c.files.header;
  v.nlines_field = h.nlines();
  v.wlbeg = h.wlbeg();
  v.wlend = h.wlend();
  v.ratiolg = h.ratiolg();
  bool sound = true;
  // A note and not a problem: trailing bytes leave sound true, so the ok line for the header can
  // still follow.
  if (facts.trailing_bytes > 0) {
    out.note(path + ": " + count_text(facts.trailing_bytes) +
             " bytes follow its header record: linex reads the first record and rewrites the file as "
             "that record alone");
  }
  // The finite tests reject NaN and infinities before the order is looked at. Equal ends pass: 500
  // .. 500 is ordered, 510 .. 500 is not.
  if (!(std::isfinite(v.wlbeg) && std::isfinite(v.wlend) && v.wlbeg <= v.wlend)) {
    out.problem(path + ": the window WLBEG " + shortest(v.wlbeg) + " .. WLEND " + shortest(v.wlend) +
                " nm is not finite and ordered (WLBEG must not exceed WLEND); " + c.header_fix);
    sound = false;
  } else {
    v.window_ok = true;
  }
  if (!(std::isfinite(v.ratiolg) && v.ratiolg > 0.0)) {
    out.problem(path + ": RATIOLG " + shortest(v.ratiolg) +
                " is not positive and finite: the output grid has no step; " + c.header_fix);
    sound = false;
  }
  // For example, 2147483640 lines plus 10 more make 2147483650, which a signed 32-bit field holds
  // as -2147483646. The message shows the count before wrapping, so that the user can recognise
  // it. nlines stays empty in this case, while nlines_field keeps the negative number for
  // report_counts.
  if (h.nlines() < 0) {
    // What a count looks like that passed 2147483647: linex's own, once a run adds lines to an
    // NLINES near that limit.
    out.problem(path + ": NLINES " + std::to_string(h.nlines()) +
                " is negative: it counts no lines of the line files, and linex refuses to add to it (error 32 "
                "once they hold records). The header holds at most 2147483647, and a count past it wraps to a "
                "negative number: this one is " + std::to_string(unwrapped_count(h.nlines())) +
                " lines wrapped, as NLINES becomes when a run adds lines to one near 2147483647; " +
                (c.recount ? "run '" + c.repair + " --nlines-from-files': it sets NLINES to the records both line "
                             "files hold, and cuts nothing"
                           : c.header_fix));
    sound = false;
  } else {
    v.nlines = static_cast<std::uint64_t>(h.nlines());
  }
  // The ok line sums up the whole header, so it is held back when any of the three tests failed.
  if (sound) {
    out.ok(path + ": run header, NLINES " + std::to_string(h.nlines()) + ", window " + shortest(v.wlbeg) +
           ".." + shortest(v.wlend) + " nm in " + (h.ifvac() == 0 ? "air" : "vacuum") + ", RATIOLG " +
           scientific(v.ratiolg, 6));
  }
  return v;
}

// The records of the two line files against each other and against NLINES.
void report_counts(Findings& out, const LineFilesFacts& facts, const HeaderValues& header, const std::string& advice,
                   const Context& c) {
  const std::string& cp = c.files.compact;
  const std::string& fp = c.files.full;
  const std::uint64_t nc = facts.compact.records;
  const std::uint64_t nf = facts.full.records;
  // The branches run from the narrowest cause to the widest, and the order matters: a lead of one
  // record also satisfies the two tests after it and would be blamed on a killed run. All the
  // subtractions are unsigned, and each one is reached only when its left side is the larger.
  if (nc == nf + 1) {
    out.problem(cp + " holds one record more than " + fp +
                ": a failed run leaves this (its last line reached only the compact file); " + advice);
  } else if (nc > nf && nc - nf <= kBatchRecords) {
    out.problem(cp + " holds " + count_text(nc - nf) + " records more than " + fp +
                ": a run killed between its writes leaves the compact file up to a batch (" +
                count_text(kBatchRecords) + " records) ahead; " + advice);
  } else if (nc > nf) {
    out.problem(cp + " holds " + count_text(nc - nf) + " records more than " + fp +
                ", more than a killed run leaves; " + advice);
  } else if (nf > nc) {
    out.problem(fp + " holds " + count_text(nf - nc) + " records more than " + cp +
                ": no run of linex leaves this; " + advice);
  }

  if (header.nlines_field) {
    // linex's rule, from the files' sizes: a negative NLINES counts no record.
    const std::int32_t field = *header.nlines_field;
    // A negative field gives n = 0 here, so any records in the line files then lie past NLINES,
    // and none can be missing.
    const std::uint64_t n = counted_records(field);
    const std::string counts = cp + " holds " + count_text(nc) + " whole records, " + fp + " " + count_text(nf) +
                               ", the header's NLINES counts " + count_text(n);
    // This test and the next are separate because both can apply at once. With NLINES 100, 120
    // compact records and 90 full ones, the compact file runs past the count while the full file
    // falls short of it.
    if (facts.compact.past(field) || facts.full.past(field)) {
      out.problem("records past NLINES: " + counts +
                  ": a failed, stopped or killed run wrote lines that the header does not count, and linex "
                  "refuses to run on them (error 32); " + advice);
    }
    // The advice to run repair is not added here: repair cuts files back, and a cut cannot restore
    // lines that are gone.
    if (nc < n || nf < n) {
      out.problem("records missing: " + counts +
                  ": lines that the header counts are gone; 'linex-util repair' cannot bring them back");
    }
    // Equal counts are not enough for an ok. header.nlines is empty for a negative NLINES, so two
    // empty files beside NLINES -5 do not pass, although n is 0 for them; a fault in either file
    // also blocks the line.
    if (header.nlines && nc == n && nf == n && !facts.compact.fault && !facts.full.fault) {
      out.ok(cp + " and " + fp + " hold the " + count_text(n) + " records that NLINES counts");
    }
  }
}

// Whether record k of one line file and record k of the other describe the same line.
void report_pairs(Findings& out, const LineFilesFacts& facts, const std::string& advice, const Context& c) {
  const std::string& cp = c.files.compact;
  const std::string& fp = c.files.full;
  // Only the first mismatch is spelled out, with the total of disagreeing pairs after it: once the
  // files are out of step, a long run of pairs may disagree for the same reason. With no pairs
  // compared, neither branch prints, so two empty files do not earn an ok.
  if (const auto& m = facts.first_mismatch) {
    out.problem("pairs: record " + count_text(m->record) + " of " + cp + " (ISPX " + std::to_string(m->compact_ispx) +
                ", ENLO " + shortest(m->compact_enlo) + " cm^-1) and of " + fp + " (ISPX " +
                std::to_string(m->full_ispx) + ", ENLO " + shortest(m->full_enlo) +
                " cm^-1) describe different lines; " + count_text(facts.pairs_disagreeing) + " of " +
                count_text(facts.pairs_compared) +
                " pairs disagree: the files are out of step, as a run after a killed one leaves them; " + advice);
  } else if (facts.pairs_compared > 0) {
    out.ok("pairs: record k of " + cp + " and of " + fp + " describe the same line, for all " +
           count_text(facts.pairs_compared) + " pairs");
  }
}

// The line files one by one, then together.
void report_line_files(Findings& out, const LineFilesFacts& facts, const HeaderValues& header,
                       const RepairPlan& plan, const Context& c) {
  // What to do about damage that cutting back to NLINES records removes.
  const std::string advice = plan.refusal ? "'linex-util repair' cannot mend it (see the last line)"
                                          : "run '" + c.repair + "'";
  const std::string& cp = c.files.compact;
  const std::string& fp = c.files.full;
  // Pointers go into the tuples so that the facts and paths are not copied. The kind is the word
  // used in the messages.
  for (const auto& [f, path, kind] : {std::tuple{&facts.compact, &cp, "compact"}, std::tuple{&facts.full, &fp, "full"}}) {
    if (!f->checked) {
      // A file that is not regular already has its note from run_check and a place in the last
      // line's list, so nothing is added here. Other reasons for an unchecked file, kept in
      // f->unchecked, are problems.
      if (!f->not_regular) {
        out.problem(f->unchecked + "; linex needs the " + std::string(kind) + " line file to exist");
      }
      continue;
    }
    // The braces make a list holding one permitted payload size; parentheses would make a vector
    // with that many zeros. describe names the expected size from it.
    const std::vector<std::size_t> sizes{f->layout.payload_bytes};
    // Tested before the general fault, because a torn file also has a fault, which the message
    // describes. The advice differs: a torn end can come from a killed run and may be mended,
    // whereas any other fault suggests a wrong file, which repair leaves alone.
    if (f->torn) {
      out.problem(*path + ": ends in part of a record: " + f->fault->describe(sizes) +
                  "; a run killed while writing leaves this, and linex refuses the file (error 24); " + advice);
    } else if (f->fault) {
      out.problem(*path + ": not a " + std::string(kind) + " line file: " + f->fault->describe(sizes) +
                  "; it may be another file, which 'linex-util repair' leaves alone: name the right file, or "
                  "make the run directory again");
    } else {
      out.ok(*path + ": " + count_text(f->records) + " " + kind + " line records, all whole");
    }
  }
  // Counts compare only between two line files.
  if (!facts.compact.checked || !facts.full.checked || facts.compact.foreign() || facts.full.foreign()) return;
  // Reached only with two files that were read and are taken for line files, since a difference in
  // counts or pairs against some other file would say nothing about a run.
  report_counts(out, facts, header, advice, c);
  report_pairs(out, facts, advice, c);
}

// "twice", "3 times".
std::string times_text(std::uint64_t n) {
  namespace words = check_words;
  return n == 2 ? words::kTwice : words::fill_words(words::kTimes, {{"n", std::to_string(n)}});
}

// The finding on lines that repeat those of an earlier run, in the words the Python package
// warns in.
std::string repeats_text(const RepeatFacts& r, const std::string& file) {
  namespace words = check_words;
  // When the repeats form one block, the message gives ranges of records. Both ends count: earlier
  // records 1 to 500 are 500 lines. For a block present three times, "again" becomes a blank and
  // the words for two times; for one present twice it is empty, so the sentence needs no extra
  // blank.
  if (const auto& b = r.block) {
    return words::fill_words(
        words::kRepeatedBlock,
        {{"file", file}, {"lines", count_text(b->earlier_last - b->earlier_first + 1)}, {"times", times_text(b->times)},
         {"first", count_text(b->first)}, {"last", count_text(b->last)},
         {"earlier_first", count_text(b->earlier_first)}, {"earlier_last", count_text(b->earlier_last)},
         {"again", b->times == 2 ? "" : " " + times_text(b->times - 1)}, {"way_back", words::kWayBackOneList}});
  }
  std::string named;
  for (const RepeatedLine& line : r.first) {
    named += (named.empty() ? "" : ", ") +
             words::fill_words(words::kRepeatNamed,
                               {{"record", count_text(line.record)}, {"earlier", count_text(line.earlier)}});
  }
  // r.first may hold fewer lines than were found. With 25 repeats and 10 of them named, the text
  // ends by mentioning 15 more.
  if (r.repeats > r.first.size()) {
    named += words::fill_words(words::kRepeatsMore, {{"more", count_text(r.repeats - r.first.size())}});
  }
  return words::fill_words(words::kRepeatedLines, {{"file", file}, {"count", count_text(r.repeats)},
                                                   {"named", named}, {"way_back", words::kWayBackShared}});
}

// Lines of the full file that repeat those of an earlier run into the directory, among the
// records NLINES counts (all whole records when it counts none). Searched for only when a later
// run's lines start somewhere: where the wavelength falls back.
void report_repeats(Findings& out, const LineFilesFacts& facts, const HeaderValues& header, const OpenedFile& full,
                    const Context& c) {
  // Works from the full file alone. The early returns print nothing, not even an ok, because a
  // file without a fall in wavelength shows no second run to compare with.
  const LineFileFacts& f = facts.full;
  if (!f.checked || f.foreign() || !facts.first_fall) return;
  // The smaller of the two numbers is taken because NLINES may count more records than the file
  // holds. With NLINES 100 and 120 records, 100 are searched; with NLINES 150, all 120.
  const std::uint64_t counted = header.nlines ? std::min(*header.nlines, f.records) : f.records;
  // A fall beyond the counted records belongs to lines that NLINES does not count. With 100
  // counted and the first fall at record 110, the search is skipped; report_counts deals with such
  // lines.
  if (*facts.first_fall > counted) return;
  const RepeatFacts repeats = inspect_repeats(full, counted);
  if (repeats.repeats > 0) {
    out.problem(repeats_text(repeats, c.files.full));
  } else {
    out.ok(c.files.full + ": lines of " + count_text(repeats.stretches) + " runs, none repeating a line of another");
  }
}

// Checks the list by itself first, then against the header's window. The second part needs a list
// with records and a usable window; an unsorted list is still compared, through its first and last
// record.
void report_list(Findings& out, const ListFacts& facts, const HeaderValues& header, const Context& c) {
  const std::string& path = c.files.list;
  if (!facts.checked) {
    if (!facts.not_regular) {
      out.problem(facts.unchecked + "; linex needs the packed line list: make it with 'linex-util pack'");
    }
    return;
  }
  // No return follows: the whole records before the incomplete one are still examined. A size of
  // 40 bytes leaves a remainder of 8, so it is reported here, and the tests below go on.
  if (facts.size % PackedLine::kSize != 0) {
    out.problem(path + ": size " + count_text(facts.size) +
                " bytes is not a multiple of 16: its last record is incomplete; make the list again with "
                "'linex-util pack'");
  }
  // Must return here, because the first and last IWL used below have no meaning without a record.
  if (facts.records == 0) {
    out.problem(path + ": holds no whole record: linex finds no record 1; make the list with 'linex-util pack'");
    return;
  }
  // The list stores wavelengths as IWL integers; they are converted to nm for the messages and for
  // the factor-of-10 test, while the overlap itself is decided on the integers.
  const double lo = vacuum_nm_of_iwl(facts.first_iwl);
  const double hi = vacuum_nm_of_iwl(facts.last_iwl);
  const std::string range = nm(lo) + ".." + nm(hi) + " nm (vacuum)";
  if (const auto& u = facts.first_unsorted) {
    out.problem(path + ": not sorted by wavelength: record " + count_text(u->record) + " (IWL " +
                std::to_string(u->iwl) + ") lies below record " + count_text(u->record - 1) + " (IWL " +
                std::to_string(u->previous_iwl) +
                "); linex's window search needs a sorted list: make it again with 'linex-util pack'");
  } else {
    out.ok(path + ": " + count_text(facts.records) + " line records sorted by wavelength, " + range);
  }

  if (!header.window_ok) return;
  const std::string window = "the window " + shortest(header.wlbeg) + ".." + shortest(header.wlend) + " nm";
  const Window w = compute_window(header.wlbeg, header.wlend, header.ratiolg);
  // Two ranges overlap unless one ends before the other begins. Touching ends count as overlap: a
  // window of IWL 100..200 meets a list of 200..300.
  if (!(w.iwlhi < facts.first_iwl) && !(facts.last_iwl < w.iwllo)) {
    out.ok(window + " overlaps the line list, " + range);
    return;
  }
  std::string text = window + " does not overlap the line list, " + range + ": linex will select no line";
  // The window's lines, with its 1 nm margins, ten times further out.
  if (lo / 10.0 <= header.wlend + 1.0 && hi / 10.0 >= header.wlbeg - 1.0) {
    // Example: for a window 500..510 and a list 5000..5100, the list shrinks to 500..510, and 500
    // <= 511 and 510 >= 499 both hold, so this hint is given. A list at 800..900 shrinks to
    // 80..90, fails the second test and gets the general advice.
    text += "; the list lies at 10 times the window's wavelengths: were they packed in Ångström? "
            "'linex-util pack' takes nm (1 nm = 10 Å)";
  } else {
    text += "; check the header's window and that this is the list for it";
  }
  out.problem(text);
}

// A line file or header with another name (`cp -al` of a run directory): a run in the other
// directory appends to it and rewrites its count too, so neither run's files are its own.
void report_other_names(Findings& out, const std::vector<const OpenedFile*>& files) {
  for (const OpenedFile* f : files) {
    if (!f->regular()) continue;
    // The link count is read from the open descriptor and not by path, so it belongs to the very
    // file that was opened for inspection. A count of 1 is the file's own name; 2 or more means
    // another name exists somewhere, though not where.
    const PathStatus s = status_of_descriptor(f->file->fd());
    if (!s.ok() || s.status.names < 2) continue;
    out.problem(f->path + " has " + std::to_string(s.status.names) +
                " names (hard links): a run in another directory writes to it too; give this run files of "
                "its own (a copy made without 'cp -l')");
  }
}

// The list's sources file, when there is one: that it describes this list, every record of it.
void report_sources(Findings& out, const OpenedFile& list, const Context& c) {
  if (!list.regular()) return;
  const std::string path = sources_path_of(c.files.list);
  try {
    // An absent sources file is a note, because linex-util sources needs it and the other checks
    // do not. One that exists but does not match the list is a problem.
    const std::optional<SourcesFile> sources = SourcesFile::open_if_present(path);
    if (!sources) {
      out.note(c.files.list + ": no sources file (" + path +
               "): 'linex-util sources' cannot say where its lines came from; 'linex-util pack' writes one");
      return;
    }
    if (const std::optional<std::string> p = binding_problem(sources->binding(), *list.file, 0, UINT64_MAX)) {
      out.problem(path + ": does not describe " + c.files.list + ": " + *p + "; pack the list again to make its sources");
      return;
    }
    out.ok(path + ": the sources of all " + count_text(sources->binding().records) + " records of " + c.files.list);
  } catch (const DataError& e) {
    // A DataError from the sources file is turned into a finding here; left to escape, it would
    // end the check before conclude could give its summary.
    out.problem(std::string(e.what()) + "; pack the list again to make its sources");
  }
}

// The last line: that all checks hold (and which files were not read), or what to do next; then
// the count of problems as the command's failure.
void conclude(Findings& out, const std::vector<std::string>& not_checked, const RepairPlan& plan,
              const LineFilesFacts& line_facts, bool line_files_damaged, const Context& c, const std::string& dir) {
  if (out.problems() == 0) {
    if (not_checked.empty()) {
      std::printf("all checks hold\n");
    } else {
      std::string names;
      for (const std::string& n : not_checked) names += (names.empty() ? "" : ", ") + n;
      // These lines are printed directly, without a level, so they do not pass through
      // Findings::line; the names are made printable here instead.
      std::printf("all checks of the files read hold; not checked: %s\n", printable(names).c_str());
    }
    return;
  }
  // Offered ahead of the cut because it keeps the records: a repair without the option brings the
  // files back to what NLINES counts, and a negative NLINES counts none.
  if (c.recount) {
    out.next("run '" + c.repair + " --nlines-from-files': it sets NLINES to the records both line files hold, "
             "and cuts nothing; then run linex again");
  } else if (plan.needed(line_facts)) {
    out.next("run '" + c.repair + "': it cuts " + c.files.compact + " and " + c.files.full + " back to the " +
             count_text(plan.keep) + " records that NLINES counts; then run linex again");
  } else if (plan.refusal && line_files_damaged) {
    // Said only when the line files themselves gave a problem. A refusal beside, say, an unsorted
    // list would point the user at files that are not at fault. If none of the three cases
    // applies, no next line is printed and the findings stand alone.
    out.next("'linex-util repair' cannot mend the line files: " + *plan.refusal);
  }
  // Failure is signalled by throwing, as commands.h describes, after all findings have been
  // printed.
  throw DataError(std::to_string(out.problems()) + (out.problems() == 1 ? " problem" : " problems") + " in " + dir);
}

// Opens the four files once, inspects them into facts, makes the repair plans from those facts,
// and then lets the report functions print. The inspections do not print, which keeps the order of
// the output in this function. The same open files serve every step, so a path replaced midway
// does not mix two files in one report.
void run_check(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  if (args.positionals.size() > 1) {
    throw UsageError("unexpected argument '" + args.positionals[1] + "': expected [DIR]");
  }
  Context c;
  const std::string dir = args.positionals.empty() ? "." : args.positionals[0];
  c.files = run_files(dir);
  // The directory is repeated only if the user gave one, so that the suggested command works from
  // the same place as this one.
  c.repair = args.positionals.empty() ? "linex-util repair" : "linex-util repair " + dir;

  const auto access = InputFile::Access::kRead;
  const OpenedFile header = open_run_file(c.files.header, access);
  const OpenedFile compact = open_run_file(c.files.compact, access);
  const OpenedFile full = open_run_file(c.files.full, access);
  const OpenedFile list = open_run_file(c.files.list, access);

  Findings out;
  // Stops at the first locked file, so one run in progress gives one note even if it holds locks
  // on several of the files.
  for (const OpenedFile* f : {&compact, &full, &header}) {
    if (f->regular() && held_by_other(f->file->fd())) {
      out.note("a run is in progress in " + dir + " (" + f->path +
               " is locked by another process): what follows may change while it runs");
      break;
    }
  }
  // Compares the opened files with one another by role. It is a problem on its own, and the checks
  // that follow still run on whatever each name leads to.
  if (const auto shared = shared_file(run_file_roles(list, compact, full, header))) {
    out.problem(*shared + ": linex refuses to run on it (error 31); name each file once");
  }
  report_other_names(out, {&compact, &full, &header});
  // Files that are not regular files (a device, a pipe) are not read: the last line says so.
  std::vector<std::string> not_checked;
  // The header is not in this loop: report_header makes a problem of any header that yields no
  // record, so it needs no entry among the files not checked. The test of f->file leaves files
  // that could not be opened to the report functions.
  for (const OpenedFile* f : {&compact, &full, &list}) {
    if (f->file && !f->regular()) {
      out.note(f->path + ": not a regular file (a device, pipe or socket): not checked");
      not_checked.push_back(f->path);
    }
  }
  const HeaderFacts header_facts = inspect_header(header);
  const LineFilesFacts line_facts = inspect_line_files(compact, full);
  // Has to come before report_header, whose message on a negative NLINES chooses its advice by
  // this flag. A plan without a refusal means that the recount can be done.
  c.recount = !plan_recount(header_facts, line_facts, c.files).refusal;
  const HeaderValues values = report_header(out, header_facts, c);
  const RepairPlan plan = plan_repair(header_facts, line_facts, c.files);
  const int problems_before = out.problems();
  report_line_files(out, line_facts, values, plan, c);
  // The count is compared right after the line files are reported; taken later, it would also
  // include problems of the repeats, the list or the sources.
  const bool line_files_damaged = out.problems() > problems_before;
  report_repeats(out, line_facts, values, full, c);
  report_list(out, inspect_list(list), values, c);
  report_sources(out, list, c);

  conclude(out, not_checked, plan, line_facts, line_files_damaged, c, dir);
}

}  // namespace

// commands.h declares this extern, and that declaration must be included here: a const at
// namespace scope otherwise has internal linkage, and other source files could not link to it.
const Command kCheckCommand = {"check", "report whether a run directory's files are sound; changes nothing",
                               kHelp, run_check};

}  // namespace linex::util
