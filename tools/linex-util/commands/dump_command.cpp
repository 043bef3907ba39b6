// linex-util dump: the records of a packed list, a line file or a run header as physical values.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "format/species.h"
#include "format/value_tables.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/dump_columns.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/table_writer.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/run_files/record_file.h"
#include "linex-util/run_files/run_sources.h"

namespace linex::util {

namespace {

// The help: its opening paragraphs, then the lists of columns of dump_columns.h.
constexpr std::string_view kHelpIntro =
    "usage: linex-util dump FILE [--kind list|compact|full|header] [--csv] [--limit N] [--sources]\n"
    "\n"
    "Prints the records of FILE decoded into physical values, as an aligned table or, with\n"
    "--csv, as CSV. The CSV gives every value exactly: the shortest decimal text that reads back\n"
    "to the same binary value.\n"
    "\n"
    "  --kind K     what FILE is: list (fort.11), compact (fort.12), full (fort.14) or header\n"
    "               (fort.93). Without --kind: a file whose first record is framed as a\n"
    "               sequential record is read by its payload size (32 compact, 224 full, 2848\n"
    "               or 2856 header); any other file whose size is a multiple of 16 is a packed\n"
    "               list; an empty file is taken by its name (fort.11, fort.12, fort.14,\n"
    "               fort.93).\n"
    "  --csv        CSV instead of the aligned table\n"
    "  --limit N    print only the first N records (the whole file is still checked)\n"
    "  --sources    (list, full) add where each line came from, as 'linex-util sources' tells\n"
    "               it: input, input_line and a column QUANTITY_ref of the code cited for each\n"
    "               quantity (docs/sources.md); a full line file's run directory is its own\n"
    "\n"
    "An empty file prints the header row only (a note on standard error says it is empty). A\n"
    "file that is not of the kind being read (a bad length word, a record of the wrong size, a\n"
    "size that is not a multiple of 16) is an error, and nothing is printed. A pipe or other\n"
    "stream (/dev/stdin) is read once, as it comes: each record is checked before it is printed,\n"
    "and a fault ends the dump with an error after the records before it.\n"
    "\n"
    "Every kind starts with 'record', the record's number in the file, from 1. The damping\n"
    "constants are stored as the line list gives them; by the usual convention the first is the\n"
    "radiative damping (s^-1), the second and third Stark and van der Waals damping per\n"
    "perturber (s^-1 cm^3, i.e. per particle per cm^3).\n";

// The help's sentence about the record column says what dump_columns.h says.
static_assert(kHelpIntro.find(kRecordMeaning) != std::string_view::npos);

// Written against any callable that takes a string_view, so the same text can be produced twice at
// compile time: once to measure it and once to store it. Both passes must run this same function,
// or the array's size would not fit its contents.
template <typename Out>
constexpr void write_help(Out& out) {
  out(kHelpIntro);
  write_column_notes(out);
}

// The measuring pass: adds up lengths and stores nothing.
struct CountingOut {
  std::size_t size = 0;
  constexpr void operator()(std::string_view s) { size += s.size(); }
};

// The storing pass. N must be one more than the text, since chars starts zeroed and the byte left
// over is what ends the C string.
template <std::size_t N>
struct TextOut {
  std::array<char, N> chars{};  // ends in at least one zero byte
  std::size_t size = 0;
  constexpr void operator()(std::string_view s) {
    for (const char c : s) chars[size++] = c;
  }
};

constexpr std::size_t kHelpSize = [] {
  CountingOut out;
  write_help(out);
  return out.size;
}();

// One byte larger than the measured size, for the terminating zero. A text that outgrew the array
// would index past it during constant evaluation, which does not compile.
constexpr std::array<char, kHelpSize + 1> kHelpText = [] {
  TextOut<kHelpSize + 1> out;
  write_help(out);
  return out.chars;
}();

// Points into the static array, so the pointer stays valid for the whole program and can be kept
// in kDumpCommand.
constexpr const char* kHelp = kHelpText.data();

// The table's columns for a kind of file.
std::vector<Column> table_columns(std::string_view kind) {
  std::vector<Column> columns;
  for (const DumpColumn& c : dump_layout(kind).columns) columns.push_back({std::string(c.name), c.width, c.text});
  return columns;
}

std::string integer(std::int64_t v) { return std::to_string(v); }

// A value in the table's human format or, for CSV, exactly.
std::string value(double v, bool csv, int decimals, bool sci) {
  if (csv) return shortest(v);
  return sci ? scientific(v, decimals) : fixed(v, decimals);
}
// A separate overload keeps the value a float for the CSV. The float nearest 0.1 prints as 0.1,
// while the same value widened to double would need 0.10000000149011612 to be exact. The table
// format rounds to a fixed number of decimals anyway, so widening does no harm there.
std::string value(float v, bool csv, int decimals, bool sci) {
  if (csv) return shortest(v);
  return sci ? scientific(static_cast<double>(v), decimals) : fixed(static_cast<double>(v), decimals);
}

// Printable text of raw bytes: ASCII as is, anything else as \xNN.
std::string text_of(const unsigned char* p, std::size_t size, bool trim_right) {
  std::string s;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    // The backslash is escaped too, as \x5c, so that a \x in the output can only be the start of
    // an escape. A byte 0x0a becomes \x0a.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      s += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 15];
    }
  }
  // Done after escaping, which is equivalent to trimming the bytes: a blank is the one byte that
  // appears as ' ', and no escape ends in one.
  if (trim_right) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
  }
  return s;
}

struct DumpOptions {
  bool csv = false;
  // The default stands for no limit. A limit of 0 prints the header row alone, because records
  // count from 1.
  std::uint64_t limit = UINT64_MAX;
  // Not owned: it points to the RecordSources in run_dump, and null means that --sources was not
  // given.
  RecordSources* sources = nullptr;  // --sources
};

// The columns --sources adds.
std::vector<Column> with_source_columns(std::vector<Column> columns, const DumpOptions& o) {
  // The order made here (input, input_line, then one column per quantity) is the order
  // with_source_cells fills by position; the two must change together.
  if (o.sources == nullptr) return columns;
  columns.push_back({"input", 12, true});
  columns.push_back({"input_line", 10});
  for (const std::string& q : o.sources->tables().quantities) columns.push_back({q + "_ref", 0, true});
  return columns;
}

// `cells` with the source of record `n` (empty cells for a record not placed).
std::vector<std::string> with_source_cells(std::vector<std::string> cells, std::uint64_t n, const DumpOptions& o) {
  if (o.sources == nullptr) return cells;
  const SourcesTables& t = o.sources->tables();
  const std::size_t first = cells.size();
  // Adds all the extra cells, empty, before anything is looked up. The row then has as many cells
  // as the header row even if the record has no known source or some quantities have no citation.
  cells.resize(first + 2 + t.quantities.size());
  const std::optional<RecordSource> s = o.sources->at(n);
  if (!s) return cells;
  // The CSV gets the path as it is stored, since it promises exact values; the table may go to a
  // terminal, so control bytes are written out.
  cells[first] = o.csv ? t.inputs.at(s->input).path : printable(t.inputs.at(s->input).path);
  cells[first + 1] = std::to_string(s->line);
  // Checked before the lookup because kNoCitations is a marker and not an index into sets.
  if (s->set != kNoCitations) {
    for (const Citation& c : t.sets.at(s->set)) {
      const std::string& code = t.references.at(c.reference).code;
      // The citation's quantity is the position of its column. With 10 cells before the extras,
      // quantity 1 lands in cell 13, after input (10), input_line (11) and quantity 0 (12).
      cells[first + 2 + c.quantity] = o.csv ? code : printable(code);
    }
  }
  return cells;
}

// The integer stored in field `f` of `record`.
std::int64_t stored_integer(const RecordField& f, const unsigned char* record) {
  // The 16-bit types are told apart by sign: the bytes ff ff give -1 as kInt16 and 65535 as
  // kUInt16. Any other type is read as a signed 32-bit integer, so this is meant for integer
  // fields only.
  switch (f.type) {
    case FieldType::kInt16:
      return load_i16(record + f.offset);
    case FieldType::kUInt16:
      return load_le16(record + f.offset);
    default:
      return load_i32(record + f.offset);
  }
}

// The cell of column `c`, which derives from field `f`, for record number `n`, whose bytes (a
// packed record, or a line file's payload) are `record`.
std::string cell(const DumpColumn& c, const RecordField& f, std::uint64_t n, const unsigned char* record, bool csv) {
  // Answered before any field is looked at, because the record number comes from the position in
  // the file and not from the record's bytes.
  if (c.derive == Derivation::kRecordNumber) return integer(static_cast<std::int64_t>(n));
  // row and index are lambdas so that the stored integer is read only by the derivations that use
  // it; a field of another type would otherwise be read as an integer for nothing.
  const auto row = [&] { return ispc_species_row(static_cast<std::int16_t>(stored_integer(f, record))); };
  const auto index = [&] { return static_cast<std::uint32_t>(stored_integer(f, record)); };
  // Turns a stored field into a derived value. kStored leaves the switch and goes on to the one
  // below, which formats the field by its own type.
  switch (c.derive) {
    case Derivation::kRecordNumber:
    case Derivation::kStored:
      break;
    case Derivation::kTablog:
      return value(tablog_entry(index()), csv, c.decimals, c.scientific);
    case Derivation::kTablogLog10:
      return value(std::log10(static_cast<double>(tablog_entry(index()))), csv, c.decimals, c.scientific);
    case Derivation::kIwlWavelength:
      return value(vacuum_nm_of_iwl(load_i32(record + f.offset)), csv, c.decimals, c.scientific);
    case Derivation::kSpeciesRowCode:
      return row_species_text(row());
    case Derivation::kSpeciesRowIspx:
      return integer(isptab(row()));
    case Derivation::kSelected:
      return ispc_selected(static_cast<std::int16_t>(stored_integer(f, record))) ? "1" : "0";
    case Derivation::kSpeciesName:
      return species_name(load_i32(record + f.offset));
  }
  switch (f.type) {
    case FieldType::kFloat32:
      return value(load_f32(record + f.offset), csv, c.decimals, c.scientific);
    case FieldType::kFloat64:
      return value(load_f64(record + f.offset), csv, c.decimals, c.scientific);
    case FieldType::kBytes:
      // The table shows texts without their trailing blanks; the CSV keeps every byte.
      return text_of(record + f.offset, f.bytes, !csv);
    default:
      return integer(stored_integer(f, record));
  }
}

// The columns of a kind of line records, each with the field it derives from, found once.
class RowMaker {
 public:
  // Looks up each column's source field once, in column order, so that row() can pair column i
  // with sources_[i] without searching for every record.
  explicit RowMaker(std::string_view kind) : layout_(dump_layout(kind)) {
    for (const DumpColumn& c : layout_.columns) sources_.push_back(field_of(layout_, c.source));
  }

  // The row of record number `n`, one cell for each column.
  std::vector<std::string> row(std::uint64_t n, const unsigned char* record, bool csv) const {
    std::vector<std::string> cells;
    cells.reserve(sources_.size());
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      cells.push_back(cell(layout_.columns[i], sources_[i], n, record, csv));
    }
    return cells;
  }

 private:
  // A reference, not a copy: the layout that dump_layout returns has to outlive this object.
  const DumpLayout& layout_;
  std::vector<RecordField> sources_;
};

void dump_list(RecordInput& in, const DumpOptions& o) {
  const RowMaker rows("list");
  TableWriter t(stdout, with_source_columns(table_columns("list"), o), o.csv);
  // The header row is printed from a callback and not before the call, so the reader decides when
  // output starts. That is how a file found faulty in advance leaves nothing on standard output,
  // as the help promises.
  in.read_packed_list([&] { t.header(); }, [&](std::uint64_t n, const unsigned char* bytes) {
    // Returning false declines the record and ends the printing at the limit.
    if (n > o.limit) return false;
    t.row(with_source_cells(rows.row(n, bytes, o.csv), n, o));
    return true;
  });
}

// A line file of `kind` ("compact" or "full"), whose records' payloads hold `payload_bytes`.
void dump_line_file(RecordInput& in, const DumpOptions& o, FileKind file, const char* kind, std::size_t payload_bytes) {
  const RowMaker rows(kind);
  TableWriter t(stdout, with_source_columns(table_columns(kind), o), o.csv);
  // The braces hold the payload sizes accepted for a record, here exactly one; dump_header passes
  // two.
  in.read_sequential_file(file, {payload_bytes}, [&] { t.header(); },
                          [&](std::uint64_t n, const std::vector<unsigned char>& p) {
                            if (n > o.limit) return false;
                            t.row(with_source_cells(rows.row(n, p.data(), o.csv), n, o));
                            return true;
                          });
}

void dump_compact(RecordInput& in, const DumpOptions& o) {
  dump_line_file(in, o, FileKind::kCompact, "compact", CompactLine::kSize);
}

void dump_full(RecordInput& in, const DumpOptions& o) {
  dump_line_file(in, o, FileKind::kFull, "full", FullLineArea::kSize);
}

// Unlike the other kinds, a header is printed downwards: each field becomes a row of record
// number, field name and value, since its fields are too many for one wide row.
void dump_header(RecordInput& in, const DumpOptions& o) {
  TableWriter t(stdout, table_columns("header"), o.csv);
  in.read_sequential_file(
      FileKind::kHeader, {RunHeader::kReadSize, RunHeader::kWrittenSize}, [&] { t.header(); },
      [&](std::uint64_t n, const std::vector<unsigned char>& p) {
        if (n > o.limit) return false;
        const std::string r = integer(static_cast<std::int64_t>(n));
        const unsigned char* b = p.data();
        // Captures r, so every row of one header record starts with the same record number.
        const auto row = [&](std::string_view field, const std::string& v) { t.row({r, std::string(field), v}); };
        // A block of float32 values as a summary: count, non-zero values, NaNs (only when there
        // are any), and the least and largest value that is not a NaN (when there is one).
        const auto deckj_rows = [&](const HeaderField& f, const unsigned char* at) {
          std::size_t nonzero = 0, nan = 0;
          // Starting from the opposite infinities lets the first value that is not a NaN set both
          // ends. For 0, 2, NaN and -1 the rows are count 4, nonzero 2, nan 1, min -1 and max 2.
          float lo = std::numeric_limits<float>::infinity();
          float hi = -std::numeric_limits<float>::infinity();
          for (std::size_t i = 0; i < f.count; ++i) {
            const float v = load_f32(at + 4 * i);
            if (std::isnan(v)) {
              ++nan;
              // A NaN must be skipped here: it compares unequal to zero, so it would be counted as
              // non-zero below.
              continue;
            }
            nonzero += v != 0.0f ? 1 : 0;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
          const std::string name(f.name);
          row(name + "_count", integer(static_cast<std::int64_t>(f.count)));
          row(name + "_nonzero", integer(static_cast<std::int64_t>(nonzero)));
          if (nan > 0) row(name + "_nan", integer(static_cast<std::int64_t>(nan)));
          // If all values are NaN, lo and hi are still the starting infinities, so no min or max
          // row is printed.
          if (nan < f.count) {
            row(name + "_min", shortest(lo));
            row(name + "_max", shortest(hi));
          }
        };
        row("payload_bytes", integer(static_cast<std::int64_t>(p.size())));
        row("form", p.size() == RunHeader::kWrittenSize ? "written" : "read");
        for (const HeaderField& f : kHeaderFields) {
          // The two accepted forms differ in length. A field that would end beyond this payload is
          // left out, and the test also keeps the loads below within the buffer.
          if (f.offset + f.count * value_bytes(f.type) > p.size()) continue;
          const unsigned char* at = b + f.offset;
          switch (f.type) {
            case HeaderFieldType::kInt32: row(f.name, integer(load_i32(at))); break;
            case HeaderFieldType::kFloat32: row(f.name, shortest(load_f32(at))); break;
            case HeaderFieldType::kFloat64: row(f.name, shortest(load_f64(at))); break;
            case HeaderFieldType::kFloat32Block: deckj_rows(f, at); break;
          }
        }
        return true;
      });
}

FileKind parse_kind(const std::string& text) {
  // Compares with kind_name, so the accepted words are the program's own names for the kinds; the
  // message below lists them by hand and must follow a change.
  for (const FileKind k : {FileKind::kList, FileKind::kCompact, FileKind::kFull, FileKind::kHeader}) {
    if (text == kind_name(k)) return k;
  }
  throw UsageError("option --kind: '" + text + "' is none of list, compact, full, header");
}

void run_dump(const std::vector<std::string>& raw) {
  // The flags are listed with false: "--csv=1" is then refused, and a file name after --csv is not
  // swallowed as its value.
  const ParsedArgs args = parse_args(raw, {{"kind", true}, {"csv", false}, {"limit", true}, {"sources", false}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "FILE");
  const std::string& path = args.positionals[0];
  DumpOptions o;
  o.csv = args.flag("csv");
  if (const auto v = args.value("limit")) {
    const long long n = parse_integer_option("limit", *v);
    // Must come before the conversion to unsigned, where -1 would turn into the largest value and
    // mean no limit.
    if (n < 0) throw UsageError("option --limit: must not be negative");
    o.limit = static_cast<std::uint64_t>(n);
  }
  std::optional<FileKind> kind;
  if (const auto v = args.value("kind")) kind = parse_kind(*v);
  RecordInput in(path);
  if (in.empty()) {
    // An empty file has no first record or size to judge by, so its name is used and guess_kind is
    // not called. A --kind given by the user takes precedence.
    if (!kind) kind = kind_by_default_name(path);
    // Standard output keeps only what a table or CSV reader expects: the header row.
    std::fprintf(stderr, "linex-util dump: note: %s is empty, no records%s\n", path.c_str(),
                 kind ? "" : " (--kind K prints the column names of kind K)");
    // Without a kind there are no columns to print. With one, the normal path goes on and gives
    // the header row alone.
    if (!kind) return;
  }
  if (!kind) kind = in.guess_kind();
  // Declared here and not inside the if below, because o.sources points into it until the dump at
  // the end of the function is done.
  std::optional<RecordSources> sources;
  if (args.flag("sources")) {
    // Tested after the kind is settled, so the rule applies equally to a kind that was given,
    // guessed or taken from the name.
    if (*kind != FileKind::kList && *kind != FileKind::kFull) {
      throw UsageError("--sources is for a packed list or a full line file (--kind list or full)");
    }
    // The sources are found from the file's path, which a pipe does not have in any useful sense.
    if (in.stream()) throw DataError(path + ": a stream has no sources file");
    sources.emplace(*kind == FileKind::kList ? RecordSources::of_list(path) : RecordSources::of_full_line_file(path));
    o.sources = &*sources;
  }
  switch (*kind) {
    case FileKind::kList: dump_list(in, o); break;
    case FileKind::kCompact: dump_compact(in, o); break;
    case FileKind::kFull: dump_full(in, o); break;
    case FileKind::kHeader: dump_header(in, o); break;
  }
}

}  // namespace

// The extern declaration in commands.h gives this const external linkage, so the include is needed
// even though nothing else here seems to depend on it.
const Command kDumpCommand = {"dump", "print the records of a line list, line file or run header", kHelp,
                              run_dump};

}  // namespace linex::util
