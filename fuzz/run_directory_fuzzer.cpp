// Fuzzes the reading of a run directory behind `linex-util check` and `dump`: the input is the
// four files of a run, its first six bytes the sizes (16-bit little-endian) of the header, the
// compact file and the full file, which follow in that order; the rest is the line list. Each is
// inspected (run_inspection.h), read by dump's readers (record_file.h), and checked and dumped by
// the commands themselves. What must hold: the facts agree with the files' sizes, a repair plan
// keeps no more records than there are and cuts only line files, repeated lines lie after what
// they repeat, nothing throws but DataError (with a readable message),
// and no file changes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/line_records.h"
#include "format/record_frame.h"
#include "fuzz_support.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/run_files/record_file.h"
#include "linex-util/run_files/repeated_lines.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/run_inspection.h"
#include "scratch_directory.h"

namespace {

using linex::fuzzing::check;
using linex::fuzzing::ScratchDirectory;
using namespace linex::util;

ScratchDirectory* g_dir = nullptr;

const char* const kNames[] = {"fort.93", "fort.12", "fort.14", "fort.11"};

// Runs `what`; a DataError is a refusal, with a readable message.
template <typename What>
void refusable(What&& what) {
  try {
    what();
  } catch (const DataError& e) {
    check(linex::fuzzing::readable_message(e.what()), "a refusal's message is readable");
  }
}

void check_line_file(const LineFileFacts& f, std::size_t payload, std::uint64_t size) {
  check(f.checked, "a regular line file is read");
  check(f.size == size, "the size is the file's");
  check(f.records * linex::framed_size(payload) <= size, "no more records than the bytes hold");
  if (!f.fault) check(f.records * linex::framed_size(payload) == size, "a file without fault is whole records");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = new ScratchDirectory();
  linex::fuzzing::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  std::vector<std::string> files;
  std::size_t at = 6;
  for (int i = 0; i < 3; ++i) {
    const std::size_t n = std::min<std::size_t>(data[2 * i] | (static_cast<std::size_t>(data[2 * i + 1]) << 8), size - at);
    files.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  files.emplace_back(reinterpret_cast<const char*>(data + at), size - at);
  for (std::size_t i = 0; i < files.size(); ++i) g_dir->write(kNames[i], files[i].data(), files[i].size());

  const RunFiles run = run_files(g_dir->path());
  const OpenedFile header = open_run_file(run.header, InputFile::Access::kRead);
  const OpenedFile compact = open_run_file(run.compact, InputFile::Access::kRead);
  const OpenedFile full = open_run_file(run.full, InputFile::Access::kRead);
  const OpenedFile list = open_run_file(run.list, InputFile::Access::kRead);
  refusable([&] {
    const HeaderFacts h = inspect_header(header);
    check(h.header.has_value() != h.problem.has_value(), "a header is read, or there is a problem with it");
    const LineFilesFacts lf = inspect_line_files(compact, full);
    check_line_file(lf.compact, linex::CompactLine::kSize, files[1].size());
    check_line_file(lf.full, linex::FullLineArea::kSize, files[2].size());
    check(lf.pairs_compared == std::min(lf.compact.records, lf.full.records), "every pair of whole records is compared");
    if (!lf.full.foreign()) {
      const RepeatFacts r = inspect_repeats(full, lf.full.records);
      check(r.repeats <= lf.full.records && r.first.size() <= r.repeats, "no more repeats than records");
      for (const RepeatedLine& x : r.first) check(x.earlier < x.record, "a repeat repeats an earlier record");
      if (r.repeats > 0) check(r.stretches >= 2, "a repeat lies in a later run's stretch");
      if (const auto& b = r.block) {
        check(b->last - b->first + 1 == r.repeats && b->earlier_last < b->first && b->times >= 2,
              "a repeated block is every repeat, after the block it repeats");
      }
    }
    const ListFacts l = inspect_list(list);
    check(l.checked && l.records == files[3].size() / linex::PackedLine::kSize, "the list's whole records are counted");
    const RepairPlan plan = plan_repair(h, lf, run);
    if (!plan.refusal) {
      check(plan.keep <= lf.compact.records && plan.keep <= lf.full.records, "a repair keeps records that are there");
      check(!lf.compact.foreign() && !lf.full.foreign(), "a repair cuts only line files");
    }
  });
  for (const char* name : kNames) {
    refusable([&] { (void)guess_kind(g_dir->file(name)); });
    refusable([&] { kDumpCommand.run({g_dir->file(name), "--limit", "20"}); });
  }
  refusable([&] { kCheckCommand.run({g_dir->path()}); });
  for (std::size_t i = 0; i < files.size(); ++i) check(g_dir->read(kNames[i]) == files[i], "no file changes");
  return 0;
}
