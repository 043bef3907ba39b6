/*
 * Traces lines back to the inputs they were packed from, by way of their record numbers in the
 * packed list. For a run directory, the run's selection is worked out again from the header's
 * window and the list, the full line file's records are laid on it, and the list records so found
 * are looked up in the list's sources file. A wavelength window of a list needs no run and has its
 * own bisection. Both ways collect lines with empty sources first, which add_sources then fills in
 * after the list is checked against its digests. RecordSources answers the same question one
 * record number at a time.
 */
#include "linex-util/run_files/run_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/line_file_shape.h"
#include "format/line_records.h"
#include "format/value_tables.h"
#include "format/window.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/errors.h"
#include "linex-util/run_files/record_stream.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/run_inspection.h"

namespace linex::util {

namespace {

// The IWL of record `k` (1-based), as linex's searches read it.
std::int32_t iwl_of_record(const InputFile& list, std::int64_t k) {
  // The IWL is the first four bytes of a record, so a probe reads no more than those. Records
  // count from 1 here: k = 1 is byte 0, and k = 0 would wrap to a huge offset.
  unsigned char b[4];
  list.read_exactly_at(static_cast<std::uint64_t>(k - 1) * PackedLine::kSize, b, sizeof b);
  return load_i32(b);
}

// linex's search for the first record of the window: a bisection that stops with its last probe,
// which may be the record just below IWLLO.
std::int64_t first_record_found(const InputFile& list, std::int64_t nrecs, std::int32_t iwllo) {
  // The caller has made sure that record 1 is below IWLLO and the last record is not. With IWLs
  // 10, 20, 30, 40, 50 and IWLLO 35, the probes are 3 (30, below) and 4 (40, not below), and 4 is
  // returned. With IWLLO 25 they are 3 and 2, and 2 is returned although its IWL of 20 is below
  // the window. Replacing this with an exact lower bound would shift the lines placed against the
  // run's records.
  std::int64_t lo = 1;
  std::int64_t hi = nrecs;
  std::int64_t mid = 0;
  for (;;) {
    mid = lo + (hi - lo) / 2;
    if (iwl_of_record(list, mid) < iwllo) {
      lo = mid;
      if (hi - mid <= 1) break;
    } else {
      hi = mid;
      if (mid - lo <= 1) break;
    }
  }
  return mid;
}

}  // namespace

std::vector<SelectedLine> run_selection(const RunHeader& header, const InputFile& list) {
  std::vector<SelectedLine> out;
  // The division leaves out an incomplete record at the end of the list.
  const std::uint64_t whole = list.size() / PackedLine::kSize;
  if (whole == 0 || whole > static_cast<std::uint64_t>(INT32_MAX)) return out;  // linex refuses such a list
  const auto nrecs = static_cast<std::int64_t>(whole);
  const Window w = compute_window(header.wlbeg(), header.wlend(), header.ratiolg());
  const std::int32_t iwl1 = iwl_of_record(list, 1);
  // The list ascends in IWL, so its first and last records are enough to tell that the window
  // misses it altogether.
  if (w.iwlhi < iwl1 || iwl_of_record(list, nrecs) < w.iwllo) return out;
  // Record 1 needs its own test, because the bisection can stop at record 2 without having probed
  // record 1, which would then be lost.
  const std::int64_t ifirst = iwl1 >= w.iwllo ? 1 : first_record_found(list, nrecs, w.iwllo);

  std::vector<unsigned char> block(std::size_t{8192} * PackedLine::kSize);
  // The inner loop advances k along with i, so the next block starts where the last one ended.
  // Nothing here tests IWLLO: a record just below the window that the search returned is kept if
  // it is marked.
  for (std::int64_t k = ifirst; k <= nrecs;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(8192, nrecs - k + 1));
    list.read_exactly_at(static_cast<std::uint64_t>(k - 1) * PackedLine::kSize, block.data(), n * PackedLine::kSize);
    for (std::size_t i = 0; i < n; ++i, ++k) {
      const PackedLine line = PackedLine::decode(block.data() + i * PackedLine::kSize);
      // In a sorted list the first record above the window ends the selection, and the rest is not
      // read.
      if (line.iwl > w.iwlhi) return out;
      const std::int32_t ispx = species_index(line.ispc);
      if (ispx != 0) out.push_back({static_cast<std::uint64_t>(k - 1), ispx, vacuum_nm_of_iwl(line.iwl)});
    }
  }
  return out;
}

RunLines place_run_lines(const RunHeader& header, const InputFile& list, const InputFile& full) {
  const std::vector<SelectedLine> selected = run_selection(header, list);
  struct Written {
    double wlout, wlvac;
    std::int32_t ispx;
  };
  std::vector<Written> written;
  // The record stream is given the one payload size a full line record has; each payload is
  // decoded before the next is fetched into r.
  SequentialRecordStream records(full, {FullLineArea::kSize});
  SequentialRecordStream::Record r;
  while (records.next(r)) {
    const FullLineArea::Line l = FullLineArea::decode(r.payload);
    written.push_back({l.wlout, l.wlvacd, l.ispx});
  }
  RunLines out;
  // The span runs from the first to the last selected record and includes unmarked ones between
  // them. With nothing selected it stays 0 to 0, which is a count of 0 for the check of the
  // sources.
  if (!selected.empty()) {
    out.selection_begin = selected.front().list_record;
    out.selection_end = selected.back().list_record + 1;
  }
  // The run's lines are the last ones of the file; a run cut short wrote only the first ones.
  const std::size_t offset = written.size() >= selected.size() ? written.size() - selected.size() : 0;
  // With 1200 records written and 1000 selected, offset is 200: records 1 to 200 are unplaced and
  // record 201 falls on the first selected line. With 300 written and 1000 selected it is 0, and
  // records 1 to 300 fall on the first 300 lines.
  if (offset > 0) {
    out.unplaced_first = 1;
    out.unplaced_last = offset;
  }
  for (std::size_t k = offset; k < written.size(); ++k) {
    const SelectedLine& s = selected[k - offset];
    const Written& w = written[k];
    // The wavelengths may differ by one part in ten million, or 0.00005 nm at 500 nm. The
    // comparison is negated so that a NaN in the record counts as a mismatch.
    if (w.ispx != s.ispx || !(std::fabs(w.wlvac - s.vacuum_nm) <= 1e-7 * s.vacuum_nm)) {
      out.mismatch = "record " + std::to_string(k + 1) + " (ISPX " + std::to_string(w.ispx) + ", " + fixed(w.wlvac, 4) +
                     " nm in vacuum) is not the line the run selects there, list record " +
                     std::to_string(s.list_record + 1) + " (ISPX " + std::to_string(s.ispx) + ", " +
                     fixed(s.vacuum_nm, 4) + " nm)";
      // One mismatch means the pairing as a whole cannot be relied on, so the lines placed before
      // it are dropped too. The selection span stays set, since run_sources checks the list over
      // it before reporting the mismatch.
      out.placed.clear();
      return out;
    }
    out.placed.push_back({k + 1, s.list_record, w.wlout, w.ispx});
  }
  return out;
}

namespace {

// The sources file of `list`, which must describe the records [first, first + count).
SourcesFile sources_of_list(const InputFile& list, std::uint64_t first, std::uint64_t count) {
  const std::string path = sources_path_of(list.path());
  std::optional<SourcesFile> sources = SourcesFile::open_if_present(path);
  if (!sources) {
    throw DataError(list.path() + " has no sources file (" + path +
                    "): nothing records where its lines came from; pack the list again with 'linex-util pack', "
                    "which writes it");
  }
  // Only the blocks that the asked records touch are read and hashed, so a change elsewhere in the
  // list that keeps its size is not noticed here.
  if (const std::optional<std::string> p = binding_problem(sources->binding(), list, first, count)) {
    throw DataError(path + " does not describe " + list.path() + ": " + *p +
                    "; pack the list again to make its sources");
  }
  return std::move(*sources);
}

// Fills in the sources of `out.lines`, whose records are list records + 1 (the list's own) or
// placed (`list_records`).
void add_sources(LinesSources& out, const InputFile& list, const std::vector<std::uint64_t>& list_records) {
  // With no lines there is no lowest or highest record to take. A count of 0 still has the block
  // of record 0 checked, and the path and tables are filled in as usual.
  if (list_records.empty()) {
    const SourcesFile sources = sources_of_list(list, 0, 0);
    out.sources_path = sources.path();
    out.tables = sources.tables();
    return;
  }
  const auto [low, high] = std::minmax_element(list_records.begin(), list_records.end());
  const SourcesFile sources = sources_of_list(list, *low, *high - *low + 1);
  out.sources_path = sources.path();
  out.tables = sources.tables();
  // The sources are read in one go for the whole span, including records in between that are not
  // wanted. Subtracting the lowest record turns a list record into an index: with records 70 and
  // 75, the span is 6 long and they take entries 0 and 5.
  const std::vector<RecordSource> records = sources.records(*low, *high - *low + 1);
  for (std::size_t i = 0; i < out.lines.size(); ++i) out.lines[i].source = records[list_records[i] - *low];
}

}  // namespace

LinesSources run_sources(const std::string& dir) {
  const RunFiles files = run_files(dir);
  const OpenedFile header_file = open_run_file(files.header, InputFile::Access::kRead);
  const HeaderFacts header = inspect_header(header_file);
  if (!header.header) throw DataError(*header.problem);
  const InputFile list(files.list);
  const InputFile full(files.full);
  if (!list.regular() || !full.regular()) {
    throw DataError((list.regular() ? files.full : files.list) + ": not a regular file");
  }
  const RunLines placed = place_run_lines(*header.header, list, full);
  // A list replaced after packing is named as such before the lines are compared with it.
  sources_of_list(list, placed.selection_begin, placed.selection_end - placed.selection_begin);
  if (!placed.mismatch.empty()) {
    throw DataError(files.full + " does not hold the lines of " + files.list + " in the run's window: " +
                    placed.mismatch + "; another list or window made them, and their sources cannot be told");
  }
  LinesSources out;
  out.list = files.list;
  out.unplaced_first = placed.unplaced_first;
  out.unplaced_last = placed.unplaced_last;
  // Kept in step with out.lines, entry for entry, because add_sources pairs the two by index.
  std::vector<std::uint64_t> records;
  for (const PlacedLine& p : placed.placed) {
    out.lines.push_back({p.record, p.wavelength_nm, p.ispx, {}});
    records.push_back(p.list_record);
  }
  add_sources(out, list, records);
  return out;
}

LinesSources list_window_sources(const std::string& list_path, double from_nm, double to_nm) {
  const InputFile list(list_path);
  if (!list.regular()) throw DataError(list_path + ": not a regular file");
  LinesSources out;
  out.list = list_path;
  // The first record at or above from_nm by bisection over the sorted list, then the records up
  // to to_nm: a window of a huge list reads little more than its own records.
  const std::uint64_t count = list.size() / PackedLine::kSize;
  // Records before low are below from_nm and those from high on are not, so the loop ends on the
  // exact first record, unlike the run's search. The probe adds 1 because iwl_of_record counts
  // from 1. If no record reaches from_nm, low ends at count and nothing is read below.
  std::uint64_t low = 0;
  std::uint64_t high = count;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (vacuum_nm_of_iwl(iwl_of_record(list, static_cast<std::int64_t>(middle) + 1)) >= from_nm) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  std::vector<std::uint64_t> records;
  std::vector<unsigned char> block(std::size_t{8192} * PackedLine::kSize);
  for (std::uint64_t k = low; k < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(8192, count - k));
    list.read_exactly_at(k * PackedLine::kSize, block.data(), n * PackedLine::kSize);
    bool past = false;
    for (std::size_t i = 0; i < n && !past; ++i, ++k) {
      const PackedLine line = PackedLine::decode(block.data() + i * PackedLine::kSize);
      const double nm = vacuum_nm_of_iwl(line.iwl);
      // A line exactly at to_nm still belongs to the window. The first one beyond it stops both
      // loops, as the list is sorted.
      past = nm > to_nm;
      if (!past) {
        out.lines.push_back({k + 1, nm, isptab(line.species_row()), {}});  // selected or not
        records.push_back(k);
      }
    }
    if (past) break;
  }
  add_sources(out, list, records);
  return out;
}

RecordSources RecordSources::of_list(const std::string& list_path) {
  const InputFile list(list_path);
  if (!list.regular()) throw DataError(list_path + ": not a regular file, which has no sources file");
  RecordSources out;
  // The largest count stands for all records, so the entire list is read and hashed once here,
  // before any source is given out.
  out.list_sources_.emplace(sources_of_list(list, 0, UINT64_MAX));
  out.tables_ = out.list_sources_->tables();
  return out;
}

RecordSources RecordSources::of_full_line_file(const std::string& full_path) {
  const std::size_t slash = full_path.rfind('/');
  // "runs/a/full" gives "runs/a", a bare "full" gives ".", and "/full" gives "/", where cutting at
  // the slash would leave an empty name.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : full_path.substr(0, slash);
  const RunFiles files = run_files(dir);
  if (!InputFile(full_path).same_regular_file(InputFile(files.full))) {
    throw DataError(full_path + " is not the full line file of the run in " + dir + " (" + files.full +
                    "): its lines' sources are those of that run");
  }
  LinesSources s = run_sources(dir);
  RecordSources out;
  out.tables_ = std::move(s.tables);
  for (const SourcedLine& l : s.lines) {
    // Entries made by growing the vector hold nothing until a line is stored in them, so unplaced
    // records before the run's lines answer with no source.
    if (out.full_.size() < l.record) out.full_.resize(l.record);
    out.full_[l.record - 1] = l.source;
  }
  return out;
}

std::optional<RecordSource> RecordSources::at(std::uint64_t n) {
  // A record number of 0 wraps to the largest value here and in the next test, and so gets
  // nothing.
  if (!list_sources_) return n - 1 < full_.size() ? full_[n - 1] : std::nullopt;
  if (n - 1 >= list_sources_->binding().records) return std::nullopt;
  // Rounds down to the start of the block. With blocks of B records, record B + 1 gives first = B
  // and index 0 within block_. One block is kept decoded, so a walk in record order decodes each
  // block once, while jumping between blocks reads them again.
  const std::uint64_t first = (n - 1) / kSourcesBlockRecords * kSourcesBlockRecords;
  if (first != block_first_) {
    block_ = list_sources_->records(first, std::min<std::uint64_t>(kSourcesBlockRecords,
                                                                   list_sources_->binding().records - first));
    block_first_ = first;
  }
  return block_[n - 1 - first];
}

}  // namespace linex::util
