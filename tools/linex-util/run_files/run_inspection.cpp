/*
 * Reads a run's files into plain facts and then decides from those facts alone whether the run can
 * be repaired. The inspect functions stream the header, the two line files and the list, and
 * record a file that cannot be read as words in the facts. plan_repair() and plan_recount() open
 * nothing: they go through their conditions in order, and the first that fails puts its words in
 * `refusal` and ends the plan. They split the cases by the sign of NLINES, so at most one of them
 * accepts a given header.
 */
#include "linex-util/run_files/run_inspection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "format/line_records.h"
#include "format/record_frame.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/progress.h"
#include "linex-util/common/system_message.h"
#include "system/posix_io.h"

namespace linex::util {

namespace {

constexpr const char* kNotRegular = "not a regular file (a device, pipe or socket)";

// Why an opened file cannot be read through, or "" when it can.
std::string unreadable(const OpenedFile& f) {
  // This test comes first because the next one dereferences the file, which is null after a failed
  // open.
  if (!f.file) return f.error;
  if (!f.file->regular()) return f.path + ": " + kNotRegular;
  return "";
}

// Records between two updates of the progress line.
constexpr std::uint64_t kProgressEvery = 1 << 16;

bool same_word(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, 4) == 0; }

// A fault the stream calls a tear is one when the bytes after the whole records are the start of
// a record of the layout: a file that ends in three bytes of text is not a torn line file.
bool ends_in_record_start(const InputFile& file, const FramingFault& fault, LineFileLayout layout) {
  // The bytes from the fault to the end of the file. A cut-short write leaves less than one whole
  // framed record, so a longer tail is ruled out before anything is allocated or read.
  const std::uint64_t tail = file.size() - fault.offset;
  if (tail >= layout.record_bytes()) return false;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
  file.read_exactly_at(fault.offset, bytes.data(), bytes.size());
  return record_start(bytes.data(), bytes.size(), layout);
}

}  // namespace

HeaderFacts inspect_header(const OpenedFile& header) {
  HeaderFacts facts;
  if (const std::string why = unreadable(header); !why.empty()) {
    facts.problem = why;
    return facts;
  }
  const InputFile& file = *header.file;
  SequentialRecordStream stream(file, {});
  SequentialRecordStream::Record record;
  if (!stream.next(record)) {
    // next() returning false without a fault means that the file ended before any record, hence
    // the two wordings.
    facts.problem = header.path + (stream.fault() ? ": not one whole record: " + stream.fault()->describe({})
                                                  : std::string(": empty, no header record"));
    return facts;
  }
  facts.payload_bytes = record.size;
  // One record has been read, so the stream's offset is where that record ends and the rest of the
  // file trails it.
  facts.trailing_bytes = file.size() - stream.offset();
  if (record.size < RunHeader::kReadSize) {
    facts.problem = header.path + ": its record has a payload of " + std::to_string(record.size) +
                    " bytes, fewer than the " + std::to_string(RunHeader::kReadSize) + " of a run header";
  } else if (record.payload == nullptr) {
    // The stream can report a record's size without giving its payload. The null test must stay
    // ahead of from_read_form(), which is handed the pointer.
    facts.problem = header.path + ": its record has a payload of " + std::to_string(record.size) +
                    " bytes, far more than a run header holds";
  } else {
    facts.header = RunHeader::from_read_form(record.payload);
  }
  return facts;
}

LineFilesFacts inspect_line_files(const OpenedFile& compact, const OpenedFile& full) {
  LineFilesFacts facts;
  facts.compact.layout = kCompactLayout;
  facts.full.layout = kFullLayout;
  facts.compact.unchecked = unreadable(compact);
  facts.full.unchecked = unreadable(full);
  facts.compact.not_regular = compact.file && !compact.regular();
  facts.full.not_regular = full.file && !full.regular();
  // A stream exists only for a file that can be read through. An empty one keeps its side out of
  // the loop, and the other file is still read to its end.
  std::optional<SequentialRecordStream> cs, fs;
  if (facts.compact.unchecked.empty()) cs.emplace(*compact.file, std::vector<std::size_t>{CompactLine::kSize});
  if (facts.full.unchecked.empty()) fs.emplace(*full.file, std::vector<std::size_t>{FullLineArea::kSize});
  const std::uint64_t compact_size = cs ? compact.file->size() : 0;
  const std::uint64_t full_size = fs ? full.file->size() : 0;
  Progress progress("checking " + compact.path + " and " + full.path, compact_size + full_size,
                    std::max(compact_size, full_size));

  SequentialRecordStream::Record c, f;
  double previous_wl = 0.0;  // WLVACD of the last full record with a positive, finite one
  // Once next() returns false for a file it is not called on it again, while the longer file goes
  // on alone so that its record count and fault are complete.
  bool c_more = cs.has_value(), f_more = fs.has_value();
  for (std::uint64_t k = 1; c_more || f_more; ++k) {
    if (c_more) c_more = cs->next(c);
    if (f_more) f_more = fs->next(f);
    if (f_more && !facts.first_fall) {
      const double wl = load_f64(f.payload + FullLineArea::kWlvacd);
      if (wl > 0.0 && std::isfinite(wl)) {
        // A wavelength that is not positive and finite is passed over and leaves `previous_wl` as
        // it was: 500, 0, 499 gives a fall at record 3, measured against 500. Equal wavelengths
        // are no fall, and the starting 0.0 keeps the first usable record from being one.
        if (wl < previous_wl) facts.first_fall = k;
        previous_wl = wl;
      }
    }
    if (c_more && f_more) {
      ++facts.pairs_compared;
      // The words are compared as stored bytes, not as numbers, so two ENLO with the same NaN bits
      // agree, while 0.0 and -0.0 differ.
      if (!same_word(c.payload + CompactLine::kIspx, f.payload + FullLineArea::kIspx) ||
          !same_word(c.payload + CompactLine::kEnlo, f.payload + FullLineArea::kEnlo)) {
        // The count rises at each disagreeing pair, but only the first, when it was still 0, is
        // kept. The plans rely on this being the lowest such record.
        if (facts.pairs_disagreeing++ == 0) {
          facts.first_mismatch = PairMismatch{k, load_i32(c.payload + CompactLine::kIspx),
                                              load_i32(f.payload + FullLineArea::kIspx),
                                              load_f32(c.payload + CompactLine::kEnlo),
                                              load_f32(f.payload + FullLineArea::kEnlo)};
        }
      }
    }
    if (k % kProgressEvery == 0) progress.update((cs ? cs->offset() : 0) + (fs ? fs->offset() : 0));
  }
  // Copies a stream's totals once the loop has ended. A file without a stream keeps `checked`
  // false and the reason already in `unchecked`. The stream's own word for a tear is not enough:
  // the bytes left over must also look like the start of a record.
  const auto settle = [](LineFileFacts& out, const std::optional<SequentialRecordStream>& s, const OpenedFile& o) {
    if (!s) return;
    out.checked = true;
    out.size = o.file->size();
    out.records = s->records();
    out.fault = s->fault();
    out.torn = out.fault && out.fault->torn && ends_in_record_start(*o.file, *out.fault, out.layout);
  };
  settle(facts.compact, cs, compact);
  settle(facts.full, fs, full);
  return facts;
}

ListFacts inspect_list(const OpenedFile& list) {
  ListFacts facts;
  facts.unchecked = unreadable(list);
  facts.not_regular = list.file && !list.regular();
  if (!facts.unchecked.empty()) return facts;
  const InputFile& file = *list.file;
  facts.checked = true;
  facts.size = file.size();
  Progress progress("checking " + list.path, file.size(), file.size());
  PackedRecordStream stream(file);
  const unsigned char* records = nullptr;
  std::size_t count = 0;
  std::int32_t previous = 0;
  while (stream.next(records, count)) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::int32_t iwl = load_i32(records + i * PackedLine::kSize + PackedLine::kIwl);
      // `facts.records` grows only after a whole block, so here it counts the records of earlier
      // blocks: with 1000 before this one, i = 0 is record 1001.
      const std::uint64_t number = facts.records + i + 1;
      if (number == 1) {
        facts.first_iwl = iwl;
      } else if (iwl < previous && !facts.first_unsorted) {
        facts.first_unsorted = ListFacts::Unsorted{number, iwl, previous};
      }
      // Updated for every record, so each IWL is compared with its direct neighbour and not with
      // the highest so far.
      previous = iwl;
    }
    facts.records += count;
    progress.update(stream.offset());
  }
  // An empty list leaves this at 0, as it does `first_iwl`; only `records` tells that apart from a
  // real 0.
  facts.last_iwl = previous;
  return facts;
}

// The outer loop takes the later file, so the answer is the first file in connect order that
// repeats an earlier one. Files that were not opened are skipped.
std::optional<std::string> shared_file(const std::vector<RunFileRole>& in_connect_order) {
  for (std::size_t later = 1; later < in_connect_order.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      const RunFileRole& a = in_connect_order[earlier];
      const RunFileRole& b = in_connect_order[later];
      if (a.file->file && b.file->file && b.file->file->same_regular_file(*a.file->file)) {
        return std::string(b.role) + " " + b.file->path + " is the same file as " + a.role + " " + a.file->path +
               " (one name twice, or a hard or symbolic link)";
      }
    }
  }
  return std::nullopt;
}

RepairPlan plan_repair(const HeaderFacts& header, const LineFilesFacts& facts, const RunFiles& files) {
  RepairPlan plan;
  if (!header.header) {
    plan.refusal = "the run header " + files.header + " cannot be read, so NLINES is not known";
    return plan;
  }
  const std::int32_t nlines = header.header->nlines();
  // Must precede the cast to unsigned below, which would turn -1 into 2^64 - 1 records to keep.
  if (nlines < 0) {
    plan.refusal = "NLINES " + std::to_string(nlines) + " in " + files.header +
                   " is negative, a count wrapped past 2147483647, and no file is cut on a wrapped count "
                   "(--nlines-from-files sets NLINES to the records both line files hold)";
    return plan;
  }
  plan.keep = static_cast<std::uint64_t>(nlines);
  // The compact file is judged first, so its reason is the one given when both files fail.
  for (const auto& [f, path] : {std::pair{&facts.compact, &files.compact}, std::pair{&facts.full, &files.full}}) {
    if (!f->checked) {
      plan.refusal = f->unchecked;
      return plan;
    }
    if (f->foreign()) {
      const std::vector<std::size_t> sizes{f->layout.payload_bytes};
      plan.refusal = *path + " is not a " + std::string(f == &facts.compact ? "compact" : "full") +
                     " line file: " + f->fault->describe(sizes) + "; it may be another file, and repair cuts only line files";
      return plan;
    }
    // A torn file gets this far, since `records` counts whole records only. With NLINES 100, a
    // file of 100 records and a tear passes, and one of 99 and a tear is refused.
    if (f->records < plan.keep) {
      plan.refusal = *path + " holds " + std::to_string(f->records) + " whole records, fewer than the " +
                     std::to_string(plan.keep) + " that NLINES counts";
      return plan;
    }
  }
  // A mismatch past the kept records does not matter, as the cut removes it. Testing the first one
  // is enough, because any other lies further on.
  if (facts.first_mismatch && facts.first_mismatch->record <= plan.keep) {
    plan.refusal = "record " + std::to_string(facts.first_mismatch->record) + " of " + files.compact +
                   " and of " + files.full + " describe different lines, within the " +
                   std::to_string(plan.keep) + " that NLINES counts";
    return plan;
  }
  // The sizes count framed records, markers included, not payloads alone. NLINES 0 gives 0 bytes
  // for both files.
  plan.compact_bytes = plan.keep * framed_size(CompactLine::kSize);
  plan.full_bytes = plan.keep * framed_size(FullLineArea::kSize);
  return plan;
}

RecountPlan plan_recount(const HeaderFacts& header, const LineFilesFacts& facts, const RunFiles& files) {
  RecountPlan plan;
  if (!header.header) {
    plan.refusal = "the run header " + files.header + " cannot be read";
    return plan;
  }
  // Zero counts as a valid NLINES here, even when the line files hold records.
  if (const std::int32_t nlines = header.header->nlines(); nlines >= 0) {
    plan.refusal = "NLINES " + std::to_string(nlines) + " in " + files.header +
                   " is not negative: it is no wrapped count ('linex-util repair' without --nlines-from-files cuts "
                   "the line files back to it)";
    return plan;
  }
  for (const auto& [f, path] : {std::pair{&facts.compact, &files.compact}, std::pair{&facts.full, &files.full}}) {
    if (!f->checked) {
      plan.refusal = f->unchecked;
      return plan;
    }
    // Stricter than plan_repair(): a tear refuses too, as nothing is cut here and the partial
    // record would stay behind.
    if (f->fault) {
      plan.refusal = *path + " is not whole records of its layout: " +
                     f->fault->describe({f->layout.payload_bytes}) + "; NLINES is set only from whole line files";
      return plan;
    }
  }
  // Equal counts also mean that every record had a partner in the comparison, so the mismatch test
  // below covers both files whole.
  if (facts.compact.records != facts.full.records) {
    plan.refusal = files.compact + " holds " + std::to_string(facts.compact.records) + " records and " + files.full +
                   " " + std::to_string(facts.full.records) + ": NLINES is set only from line files that hold as many";
    return plan;
  }
  if (facts.first_mismatch) {
    plan.refusal = "record " + std::to_string(facts.first_mismatch->record) + " of " + files.compact + " and of " +
                   files.full + " describe different lines";
    return plan;
  }
  // Keeps the cast below in range: 2147483647 records are accepted, 2147483648 are refused.
  if (facts.compact.records > static_cast<std::uint64_t>(INT32_MAX)) {
    plan.refusal = "the line files hold more records than NLINES can count";
    return plan;
  }
  plan.nlines = static_cast<std::int32_t>(facts.compact.records);
  return plan;
}

}  // namespace linex::util
