// linex-util repair: cuts both line files back to the records the run header counts, the way
// back after a failed or killed run.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "system/run_lock.h"
#include "format/line_records.h"
#include "format/byte_order.h"
#include "format/record_frame.h"
#include "format/run_header.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/run_inspection.h"
#include "system/run_lock.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util repair [DIR] [--dry-run] [--nlines-from-files]\n"
    "\n"
    "Cuts the compact and the full line file of the run directory DIR (default: the working\n"
    "directory) back to the NLINES records the run header counts: what a failed or killed run\n"
    "appended after them goes, including a record it left torn. It does so only when both\n"
    "files hold at least NLINES whole records and record k of one and record k of the other\n"
    "describe the same line for every k up to NLINES; otherwise it changes nothing and says\n"
    "why. A line file that is not whole records of its layout (40 bytes for fort.12, 232 for\n"
    "fort.14), followed at most by the start of one that a write cut short, may be any other\n"
    "file and is never cut; nor are two of the run's files that are one file, nor a line file or\n"
    "run header that is a symbolic link (it may be another run's). The line list is never\n"
    "changed, nor is the run header but by --nlines-from-files. After a repair, a run of linex\n"
    "leaves the files it would have left had no run failed.\n"
    "\n"
    "The files are those linex would use when run in DIR (see 'linex-util check --help').\n"
    "While a run holds the run directory's lock, repair refuses; it holds the lock itself while\n"
    "it cuts, so no run starts meanwhile. It needs write access to fort.12 and fort.14, and\n"
    "reads fort.93.\n"
    "\n"
    "  --dry-run    say what would be cut, and change nothing\n"
    "  --nlines-from-files\n"
    "               for a negative NLINES only (the header holds at most 2147483647, and a count\n"
    "               past it, such as linex's when a run adds lines to an NLINES near it, wraps to\n"
    "               a negative number): set NLINES to the records both line files hold, when they\n"
    "               are whole records of their layouts, as many in each, whose pairs agree. It\n"
    "               cuts nothing, and needs write access to fort.93, which it rewrites in place.\n"
    "\n"
    "Exit status: 0 when the files were cut or needed no cut, 1 when repair refused, 2 on bad\n"
    "usage.\n";

// Adds 'nothing changed' to each message, so it may be called only before the first write_at or
// cut_to. For a failure after that point the message would be untrue.
[[noreturn]] void refuse(const std::string& dir, const std::string& why) {
  throw DataError("cannot repair " + dir + ": " + why + "; nothing changed");
}

// A line file or header that is a symbolic link may be another run's: cut through the link, that
// run would lose the lines its header counts, and be beyond repair, while this run's lie elsewhere.
// Looked at once the files are open and locked, so the name still leads to the file opened.
void refuse_links(const std::string& dir, std::initializer_list<const OpenedFile*> files) {
  for (const OpenedFile* f : files) {
    if (const std::optional<std::string> why = linked_in_place(*f)) {
      refuse(dir, *why + ": repair cuts and rewrites only a run directory's own files, never through a link");
    }
  }
}

// Describes (and, unless a dry run, makes) the cut of one line file to `target` bytes.
void cut(InputFile& file, const LineFileFacts& facts, std::uint64_t keep, std::uint64_t record_bytes,
         std::uint64_t target, bool dry_run) {
  // The two files are judged separately: one may be in order while the other has records too many,
  // and then only the second is reported.
  if (facts.size == target) return;
  // Unsigned, so it relies on a plan that keeps no more records than the file holds; otherwise it
  // would wrap to a huge count.
  const std::uint64_t whole = facts.records - keep;
  // The start of a record that was cut short. With 40-byte records, 100 of them to keep and a file
  // of 4130 bytes: 103 records are whole, 3 of those go, and 4130 - 4120 = 10 bytes after them go
  // too, down to 4000 bytes.
  const std::uint64_t rest = facts.size - facts.records * record_bytes;
  std::string removed = std::to_string(whole) + (whole == 1 ? " whole record" : " whole records");
  if (rest > 0) removed += " and the " + std::to_string(rest) + " bytes after them";
  // Done before the message is printed, so 'cut' is not claimed when cut_to throws.
  if (!dry_run) file.cut_to(target, true);
  std::printf("%s %s from %llu to %llu bytes: %llu records kept, %s removed\n", dry_run ? "would cut" : "cut",
              file.path().c_str(), static_cast<unsigned long long>(facts.size),
              static_cast<unsigned long long>(target), static_cast<unsigned long long>(keep), removed.c_str());
}

// --nlines-from-files: the header's NLINES set to the records both line files hold.
void set_nlines(const std::string& dir, const OpenedFile& header, const OpenedFile& compact, const OpenedFile& full,
                const LineFilesFacts& facts, const RunFiles& files, bool dry_run) {
  const HeaderFacts header_facts = inspect_header(header);
  const RecountPlan plan = plan_recount(header_facts, facts, files);
  if (plan.refusal) refuse(dir, *plan.refusal);
  refuse_links(dir, {&compact, &full, &header});
  const std::int32_t old = header_facts.header->nlines();
  if (!dry_run) {
    std::vector<unsigned char> field(4);
    store_i32(field.data(), plan.nlines);
    header.file->write_at(kLengthWordBytes + RunHeader::kNlines, field);
  }
  std::printf("%s NLINES in %s from %d (a count of %lld wrapped past 2147483647) to %d, the records %s and %s hold; "
              "nothing cut\n",
              dry_run ? "would set" : "set", files.header.c_str(), old, static_cast<long long>(unwrapped_count(old)),
              plan.nlines, files.compact.c_str(), files.full.c_str());
  if (dry_run) std::printf("nothing changed (--dry-run)\n");
}

void run_repair(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"dry-run", false}, {"nlines-from-files", false}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  if (args.positionals.size() > 1) {
    throw UsageError("unexpected argument '" + args.positionals[1] + "': expected [DIR]");
  }
  const std::string dir = args.positionals.empty() ? "." : args.positionals[0];
  const bool dry_run = args.flag("dry-run");
  const bool recount = args.flag("nlines-from-files");
  const RunFiles files = run_files(dir);

  // A dry run only looks, so it must not take the lock: a run starting meanwhile would fail. The
  // header is only read, never written: a shared lock on it keeps runs out all the same.
  const auto access = dry_run ? InputFile::Access::kRead : InputFile::Access::kReadWrite;
  const OpenedFile header = open_run_file(files.header, recount ? access : InputFile::Access::kRead);
  const OpenedFile compact = open_run_file(files.compact, access);
  const OpenedFile full = open_run_file(files.full, access);
  for (const OpenedFile* f : {&compact, &full, &header}) {
    if (!f->file) refuse(dir, f->error);
  }
  // The line list is only compared with the others: a line file that is the list or the header
  // is no line file to cut.
  const OpenedFile list = open_run_file(files.list, InputFile::Access::kRead);
  if (const auto shared = shared_file(run_file_roles(list, compact, full, header))) {
    refuse(dir, *shared + ", which linex refuses (error 31)");
  }
  for (const OpenedFile* f : {&compact, &full, &header}) {
    if (!f->regular()) continue;
    const int fd = f->file->fd();
    const int err = dry_run ? 0 : f == &header && !recount ? lock_shared(fd) : lock_exclusive(fd);
    if (lock_conflict(err) || (dry_run && held_by_other(fd))) {
      refuse(dir, "a run is in progress (" + f->path + " is locked by another process)");
    }
    if (err != 0) refuse(dir, "cannot lock " + system_message(f->path, err));
  }

  const LineFilesFacts facts = inspect_line_files(compact, full);
  if (recount) return set_nlines(dir, header, compact, full, facts, files, dry_run);
  const RepairPlan plan = plan_repair(inspect_header(header), facts, files);
  if (plan.refusal) refuse(dir, *plan.refusal);
  refuse_links(dir, {&compact, &full, &header});
  if (!plan.needed(facts)) {
    std::printf("%s and %s hold the %llu records that NLINES counts and nothing after them: nothing to cut\n",
                files.compact.c_str(), files.full.c_str(), static_cast<unsigned long long>(plan.keep));
    return;
  }
  cut(*compact.file, facts.compact, plan.keep, framed_size(CompactLine::kSize), plan.compact_bytes, dry_run);
  cut(*full.file, facts.full, plan.keep, framed_size(FullLineArea::kSize), plan.full_bytes, dry_run);
  if (dry_run) std::printf("nothing changed (--dry-run)\n");
}

}  // namespace

const Command kRepairCommand = {"repair", "cut the line files back to the header's NLINES after a failed or killed run",
                                kHelp, run_repair};

}  // namespace linex::util
