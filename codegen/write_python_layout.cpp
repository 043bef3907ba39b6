// Build-time generator of the Python package's knowledge of the files.
//
//   linex-python-layout DIR
//
// Writes DIR/_layout.py (record layouts, framing, run header fields, the IWL scale, ISPTAB and
// the species codes by row, the species names by index, the names and meanings of dump's
// columns, the words of a campaign's files and the states of its runs) and DIR/_tablog.npy (TABLOG's
// 65536 float32 entries) from the C++ definitions that linex and linex-util use, so that the
// package never holds a hand-made copy of them. Both files are committed under python/linex/,
// so installing the package needs no C++ build; the test python_layout_up_to_date fails when
// they differ from what this program writes, and `cmake --build BUILD --target python-layout`
// writes them there afresh.
//
// Every value is written so that Python reads back exactly the same number: integers in decimal,
// doubles with 17 significant digits, TABLOG as its bit patterns.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The C++ definitions the package's layout comes from: the format library, the table of dump's
// columns and the vocabulary of a campaign's files.
#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/record_frame.h"
#include "format/run_header.h"
#include "format/species.h"
#include "format/value_tables.h"
#include "format/version.h"
#include "format/write_batches.h"
#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/dump_columns.h"

namespace {

using linex::CompactLine;
using linex::FullLineArea;
using linex::PackedLine;
using linex::RunHeader;
using linex::util::DumpLayout;
using linex::util::HeaderFieldType;

// numpy's type string of a little-endian field of C++ type T.
template <typename T>
constexpr const char* dtype_of() {
  if constexpr (std::is_same_v<T, std::int16_t>) return "<i2";
  if constexpr (std::is_same_v<T, std::uint16_t>) return "<u2";
  if constexpr (std::is_same_v<T, std::int32_t>) return "<i4";
  if constexpr (std::is_same_v<T, float>) return "<f4";
  if constexpr (std::is_same_v<T, double>) return "<f8";
  static_assert(std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::uint16_t> ||
                std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> || std::is_same_v<T, double>);
  return "";
}

// One stored field: its name in the package (dump's column name), numpy type, payload offset.
struct Field {
  std::string name;
  std::string dtype;
  std::size_t offset;
};

template <typename Member>
Field field(std::string_view name, std::size_t offset, const Member&) {
  return {std::string(name), dtype_of<Member>(), offset};
}

// The packed record's fields under their names in the record (dump --kind list shows values
// derived from them, not the fields themselves).
std::vector<Field> packed_fields() {
  const PackedLine l;
  return {field("iwl", PackedLine::kIwl, l.iwl),    field("ispc", PackedLine::kIspc, l.ispc),
          field("ixen", PackedLine::kIxen, l.ixen), field("ixgf", PackedLine::kIxgf, l.ixgf),
          field("ixd1", PackedLine::kIxd1, l.ixd1), field("ixd2", PackedLine::kIxd2, l.ixd2),
          field("ixd3", PackedLine::kIxd3, l.ixd3)};
}

// The compact record's fields under dump's column names, each typed as the record's member it
// is decoded into.
std::vector<Field> compact_fields() {
  const CompactLine c;
  return {field("kpos", CompactLine::kKpos, c.kpos),     field("gfnu", CompactLine::kGfnu, c.gfnu),
          field("ispx", CompactLine::kIspx, c.ispx),     field("enlo_cm1", CompactLine::kEnlo, c.enlo),
          field("d1nu", CompactLine::kD1nu, c.d1nu),     field("d2nu", CompactLine::kD2nu, c.d2nu),
          field("d3nu", CompactLine::kD3nu, c.d3nu),     field("spare", CompactLine::kSpare, 0.0f)};  // dump reads it as a float32
}

std::vector<Field> full_fields() {
  const FullLineArea::Line l;
  return {field("wlout_nm", FullLineArea::kWlout, l.wlout),
          field("enlod_cm1", FullLineArea::kEnlod, l.enlod),
          field("enupd_cm1", FullLineArea::kEnupd, l.enupd),
          {"text64", "S" + std::to_string(FullLineArea::kText64Size), FullLineArea::kText64},
          field("wlvacd_nm", FullLineArea::kWlvacd, l.wlvacd),
          field("ispx", FullLineArea::kIspx, l.ispx),
          field("d1", FullLineArea::kD1, l.d1),
          field("d2", FullLineArea::kD2, l.d2),
          field("d3", FullLineArea::kD3, l.d3),
          {"tag", "S4", FullLineArea::kTag},
          field("loggf", FullLineArea::kLoggf, l.loggf),
          field("spcode", FullLineArea::kSpcode, l.spcode),
          field("enlo_cm1", FullLineArea::kEnlo, l.enlo),
          field("gf", FullLineArea::kGf, l.gf)};
}

// A Python string literal.
std::string py(std::string_view text) {
  std::string s = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') s += '\\';
    if (c == '\n') {
      s += "\\n";
      continue;
    }
    s += c;
  }
  return s + "\"";
}

std::string py_double(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

class Writer {
 public:
  explicit Writer(std::FILE* out) : out_(out) {}
  void line(const std::string& text = "") { std::fprintf(out_, "%s\n", text.c_str()); }

  void fields(const char* name, const std::vector<Field>& fields) {
    line(std::string(name) + " = (");
    for (const Field& f : fields) {
      line("    (" + py(f.name) + ", " + py(f.dtype) + ", " + std::to_string(f.offset) + "),");
    }
    line(")");
  }

  // A tuple of `values` (words without blanks), written as one text of blank-separated words
  // that the module splits when it is imported, `per_line` to a line: Python compiles such a
  // text far faster than a tuple of thousands of literals (the module is compiled at every
  // import where no bytecode is kept). `convert` ("int" or "") is applied to each word.
  void words(const char* name, const std::vector<std::string>& values, std::size_t per_line, const char* convert) {
    line(std::string(name) + " = tuple(" + (*convert ? std::string(convert) + "(word) for word in " : "") + "\"\"\"");
    rows(values, per_line, ' ');
    line("\"\"\".split())");
  }

  // The same for texts that may hold blanks but no comma: separated by commas.
  void texts(const char* name, const std::vector<std::string>& values, std::size_t per_line) {
    line(std::string(name) + " = tuple(text for row in \"\"\"");
    rows(values, per_line, ',');
    line("\"\"\".splitlines() if row for text in row.split(\",\"))");
  }

 private:
  // `values`, `per_line` to a line, separated by `separator`.
  void rows(const std::vector<std::string>& values, std::size_t per_line, char separator) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i % per_line != 0) text += separator;
      text += values[i];
      if (i % per_line == per_line - 1 || i + 1 == values.size()) {
        line(text);
        text.clear();
      }
    }
  }

  std::FILE* out_;
};

// The meaning of a column in one line: the note's text with its line breaks undone.
std::string meaning(const DumpLayout& layout, std::string_view name) {
  if (name == linex::util::kRecordColumn) return std::string(linex::util::kRecordMeaning);
  std::string text(linex::util::note_of(layout, name).text);
  for (char& c : text) c = c == '\n' ? ' ' : c;
  return text;
}

// The version, the framing and the line records.
void write_records(Writer& w) {
  w.line("# Generated by linex-python-layout (codegen/write_python_layout.cpp) from the C++ definitions");
  w.line("# of the files; do not edit. Refresh: cmake --build BUILD --target python-layout");
  w.line("\"\"\"Record layouts, value tables and column names of the pipeline's files.\"\"\"");
  w.line();
  w.line("# The project's one version number (CMakeLists.txt), the package's too.");
  w.line("VERSION = " + py(linex::kProjectVersion));
  w.line();
  w.line("# Sequential record files (fort.12, fort.14, fort.93): a little-endian int32 length word, the");
  w.line("# payload, the same length word again.");
  w.line("LENGTH_WORD_BYTES = " + std::to_string(linex::kLengthWordBytes));
  w.line();
  w.line("# Packed line list (fort.11): unframed records.");
  w.line("PACKED_RECORD_BYTES = " + std::to_string(PackedLine::kSize));
  w.fields("PACKED_FIELDS", packed_fields());
  w.line();
  w.line("# Compact line file (fort.12): payload fields under dump's column names, payload offsets.");
  w.line("COMPACT_PAYLOAD_BYTES = " + std::to_string(CompactLine::kSize));
  w.fields("COMPACT_FIELDS", compact_fields());
  w.line();
  w.line("# Full line file (fort.14).");
  w.line("FULL_PAYLOAD_BYTES = " + std::to_string(FullLineArea::kSize));
  w.fields("FULL_FIELDS", full_fields());
  w.line();
  w.line("# A killed run leaves the compact file at most this many records ahead of the full file.");
  w.line("KILLED_RUN_BATCH = " + std::to_string(linex::kMostRecordsAheadAfterKill));
  w.line();
}

// The run header's sizes and fields.
void write_header_fields(Writer& w) {
  w.line("# Run header (fort.93): payload sizes of its read and written forms, and its fields in the");
  w.line("# order dump prints them: (name, numpy type, payload offset, count).");
  w.line("HEADER_READ_BYTES = " + std::to_string(RunHeader::kReadSize));
  w.line("HEADER_WRITTEN_BYTES = " + std::to_string(RunHeader::kWrittenSize));
  w.line("HEADER_FIELDS = (");
  for (const auto& f : linex::util::kHeaderFields) {
    const char* dtype = f.type == HeaderFieldType::kInt32 ? "<i4" : f.type == HeaderFieldType::kFloat64 ? "<f8" : "<f4";
    w.line("    (" + py(f.name) + ", " + py(dtype) + ", " + std::to_string(f.offset) + ", " +
           std::to_string(f.count) + "),");
  }
  w.line(")");
  w.line();
}

// The IWL scale, and the species table by row.
void write_species(Writer& w) {
  w.line("# The IWL scale: a packed record's vacuum wavelength is exp(IWL * WLSTEP) nm.");
  w.line("WLSTEP = " + py_double(linex::kWlstep));
  w.line();
  // |ISPC| of an int16 reaches 32768, so k reaches 3276.
  constexpr std::int32_t kLastRow = 32768 / 10;
  w.line("# By row k = |ISPC| div 10 of a packed record, 0.." + std::to_string(kLastRow) +
         ": the species index ISPX");
  w.line("# (ISPTAB, 0 for none) and the species code as dump shows it.");
  std::vector<std::string> isptab, species;
  for (std::int32_t k = 0; k <= kLastRow; ++k) {
    isptab.push_back(std::to_string(linex::isptab(k)));
    species.push_back(linex::row_species_text(k));
  }
  w.words("ISPTAB_BY_ROW", isptab, 16, "int");
  w.words("SPECIES_BY_ROW", species, 10, "");
  w.line();
  w.line("# By species index ISPX 0.." + std::to_string(linex::kLastSpeciesIndex) +
         ": the species as dump's species column names it (\"Fe II\");");
  w.line("# any other ISPX is \"ISPX \" and its number.");
  std::vector<std::string> names;
  for (std::int32_t ispx = 0; ispx <= linex::kLastSpeciesIndex; ++ispx) names.push_back(linex::species_name(ispx));
  w.texts("SPECIES_NAME_BY_ISPX", names, 10);
  w.line();
}

// dump's columns and their meanings, and the help's text of them.
void write_columns(Writer& w) {
  w.line("# The columns of linex-util dump --csv for the three kinds of line records, what each means,");
  w.line("# and the same for the run header's fields; COLUMN_HELP is dump --help's text of them.");
  w.line("COLUMNS = {");
  for (const DumpLayout& layout : linex::util::kDumpLayouts) {
    if (layout.kind == "header") continue;  // its rows are fields: HEADER_FIELD_MEANINGS
    w.line("    " + py(layout.kind) + ": (");
    for (const auto& c : layout.columns) w.line("        (" + py(c.name) + ", " + py(meaning(layout, c.name)) + "),");
    w.line("    ),");
  }
  w.line("}");
  w.line("HEADER_FIELD_MEANINGS = {");
  const DumpLayout& header = linex::util::dump_layout("header");
  for (const auto& note : header.notes) {
    linex::util::for_each_name(note.names, [&](std::string_view name) {
      w.line("    " + py(name) + ": " + py(meaning(header, name)) + ",");
    });
  }
  w.line("}");
  std::string help;
  auto collect = [&](std::string_view s) { help += s; };
  linex::util::write_column_notes(collect);
  w.line("COLUMN_HELP = (");
  std::size_t start = 1;  // after the leading line break
  for (std::size_t end = help.find('\n', start); end != std::string::npos; end = help.find('\n', start)) {
    w.line("    " + py(help.substr(start, end + 1 - start)));
    start = end + 1;
  }
  w.line(")");
}

// A tuple of texts.
template <typename Texts>
std::string py_tuple(const Texts& texts) {
  std::string s;
  for (const auto& t : texts) s += (s.empty() ? "" : ", ") + py(t);
  return "(" + s + (std::size(texts) == 1 ? ",)" : ")");
}

// The words of a campaign's files, their bounds, the states of a run and the status columns.
void write_campaign(Writer& w) {
  namespace words = linex::util::campaign_words;
  namespace mkey = words::manifest_key;
  namespace okey = words::outcome_key;
  const auto text = [&](const char* name, std::string_view value) { w.line(std::string(name) + " = " + py(value)); };
  const auto number = [&](const char* name, std::size_t value) { w.line(std::string(name) + " = " + std::to_string(value)); };
  w.line();
  w.line("# A campaign's directory: its manifest, and DIR/" + std::string(words::kRunsDirectory) +
         "/NNNNNN/ for each run (RUN_NAME_DIGITS");
  w.line("# digits); a run directory's own campaign files, and the line files its outcome sums.");
  text("MANIFEST_NAME", words::kManifestName);
  text("RUNS_DIRECTORY", words::kRunsDirectory);
  number("RUN_NAME_DIGITS", words::kRunNameDigits);
  text("CLAIM_NAME", words::kClaimName);
  text("OUT_NAME", words::kOutName);
  text("ERR_NAME", words::kErrName);
  text("OUTCOME_NAME", words::kOutcomeName);
  w.line("SUMMED = " + py_tuple(std::array<std::string_view, 2>{words::kCompactName, words::kFullName}));
  w.line();
  w.line("# The first line of a manifest and of an outcome, and the keys that start their lines.");
  text("MANIFEST_FIRST_LINE", words::kManifestFirstLine);
  text("OUTCOME_FIRST_LINE", words::kOutcomeFirstLine);
  text("MANIFEST_KEY_LIST", mkey::kList);
  text("MANIFEST_KEY_LIST_SIZE", mkey::kListSize);
  text("MANIFEST_KEY_LIST_MTIME", mkey::kListMtime);
  text("MANIFEST_KEY_COMMAND", mkey::kCommand);
  text("MANIFEST_KEY_RUNS", mkey::kRuns);
  text("AIR", words::kAir);
  text("VACUUM", words::kVacuum);
  text("OUTCOME_KEY_RUN", okey::kRun);
  text("OUTCOME_KEY_WINDOW", okey::kWindow);
  text("OUTCOME_KEY_END", okey::kEnd);
  text("OUTCOME_KEY_WALL_SECONDS", okey::kWallSeconds);
  text("OUTCOME_KEY_LINES", okey::kLines);
  text("OUTCOME_KEY_ERROR", okey::kError);
  text("OUTCOME_KEY_COMMAND", okey::kCommand);
  w.line("# An outcome's end line: \"end exit 0\", \"end signal 9\", \"end not-run\" (shown as END_NOT_RUN_SHOWN).");
  text("END_EXIT", words::kEndExit);
  text("END_SIGNAL", words::kEndSignal);
  text("END_NOT_RUN", words::kEndNotRun);
  text("END_NOT_RUN_SHOWN", words::kEndNotRunShown);
  w.line("# Between a line file's size and its CRC-32 in an outcome.");
  text("SUM_SEPARATOR", words::kSumSeparator);
  w.line();
  w.line("# The most bytes an outcome and a manifest may hold when read, and the most runs of a campaign.");
  number("OUTCOME_MOST_BYTES", words::kOutcomeMostBytes);
  number("MANIFEST_MOST_BYTES", words::kManifestMostBytes);
  number("MOST_RUNS", words::kMostRuns);
  w.line();
  w.line("# Where a run stands, in the order campaign status counts them; the columns of campaign status --csv.");
  w.line("RUN_STATES = " + py_tuple(words::kStateNames));
  w.line("STATUS_COLUMNS = " + py_tuple(words::kStatusColumns));
}

void write_layout(std::FILE* out) {
  Writer w(out);
  write_records(w);
  write_header_fields(w);
  write_species(w);
  write_columns(w);
  write_campaign(w);
}

// TABLOG as a .npy file (format 1.0): little-endian float32, one entry per index 0..65535.
void write_tablog(std::FILE* out) {
  std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" +
                       std::to_string(linex::Tablog::kEntries) + ",), }";
  constexpr std::size_t kPrefix = 10;  // magic, version, header length
  while ((kPrefix + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  const unsigned char prefix[kPrefix] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0,
                                         static_cast<unsigned char>(header.size() & 0xff),
                                         static_cast<unsigned char>(header.size() >> 8)};
  std::fwrite(prefix, 1, kPrefix, out);
  std::fwrite(header.data(), 1, header.size(), out);
  for (std::uint32_t i = 0; i < linex::Tablog::kEntries; ++i) {
    unsigned char bytes[4];
    linex::store_le32(bytes, std::bit_cast<std::uint32_t>(linex::tablog_entry(i)));
    std::fwrite(bytes, 1, sizeof bytes, out);
  }
}

// Writes `path` through a temporary file and a rename, so a file that is there is whole.
bool write_file(const std::string& path, const char* mode, void (*write)(std::FILE*)) {
  const std::string temporary = path + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), mode);
  if (out == nullptr) {
    std::perror(temporary.c_str());
    return false;
  }
  write(out);
  if (std::ferror(out) != 0 || std::fclose(out) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: linex-python-layout DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = write_file(dir + "/_layout.py", "w", write_layout) && write_file(dir + "/_tablog.npy", "wb", write_tablog);
  return ok ? 0 : 1;
}
