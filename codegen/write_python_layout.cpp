// Build-time generator of the Python package's knowledge of the files.
//
//   linex-python-layout DIR
//
// Writes DIR/_layout.py (record layouts, framing, run header fields, the IWL scale, ISPTAB and
// the species codes by row, the species names by index, the names and meanings of dump's
// columns, the words of a campaign's files and the states of its runs, check's words on lines
// repeated across runs and the duplicate rule's tolerances) and DIR/_tablog.npy (TABLOG's 65536
// float32 entries) from the C++ definitions that linex and linex-util use, so that the
// package never holds a hand-made copy of them. Both files are committed under python/linex/,
// so installing the package needs no C++ build; the test python_layout_up_to_date fails when
// they differ from what this program writes, and `cmake --build BUILD --target python-layout`
// writes them there afresh.
//
// Every value is written so that Python reads back exactly the same number: integers in decimal,
// doubles with 17 significant digits, TABLOG as its bit patterns.
#include <array>
#include <bit>
#include <span>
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
#include "format/tablog_index.h"
#include "format/value_tables.h"
#include "format/version.h"
#include "format/write_batches.h"
#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/check_words.h"
#include "linex-util/common/dump_columns.h"

namespace {

using linex::CompactLine;
using linex::FullLineArea;
using linex::PackedLine;
using linex::RunHeader;
using linex::util::Derivation;
using linex::util::DumpLayout;
using linex::util::FieldType;
using linex::util::HeaderFieldType;
using linex::util::RecordField;

// numpy's type string of a stored field.
std::string dtype_of(const RecordField& f) {
  switch (f.type) {
    case FieldType::kInt16:
      return "<i2";
    case FieldType::kUInt16:
      return "<u2";
    case FieldType::kInt32:
      return "<i4";
    case FieldType::kFloat32:
      return "<f4";
    case FieldType::kFloat64:
      return "<f8";
    case FieldType::kBytes:
      break;
  }
  return "S" + std::to_string(f.bytes);
}

// The type each field of the table has in the record's C++ struct (the packed record's own,
// the line files' as decoded), so that the table and the struct cannot drift apart; the texts
// and the compact record's spare word (read as a float32) have no member.
template <typename T>
constexpr FieldType type_of() {
  if constexpr (std::is_same_v<T, std::int16_t>) return FieldType::kInt16;
  if constexpr (std::is_same_v<T, std::uint16_t>) return FieldType::kUInt16;
  if constexpr (std::is_same_v<T, std::int32_t>) return FieldType::kInt32;
  if constexpr (std::is_same_v<T, float>) return FieldType::kFloat32;
  return FieldType::kFloat64;
}
#define LINEX_FIELD_TYPE_IS(table, i, Struct, member)                                          \
  static_assert(linex::util::table[i].type == type_of<decltype(Struct{}.member)>() &&          \
                linex::util::table[i].bytes == sizeof(Struct{}.member))
LINEX_FIELD_TYPE_IS(kPackedFields, 0, PackedLine, iwl);
LINEX_FIELD_TYPE_IS(kPackedFields, 1, PackedLine, ispc);
LINEX_FIELD_TYPE_IS(kPackedFields, 2, PackedLine, ixen);
LINEX_FIELD_TYPE_IS(kPackedFields, 3, PackedLine, ixgf);
LINEX_FIELD_TYPE_IS(kPackedFields, 4, PackedLine, ixd1);
LINEX_FIELD_TYPE_IS(kPackedFields, 5, PackedLine, ixd2);
LINEX_FIELD_TYPE_IS(kPackedFields, 6, PackedLine, ixd3);
LINEX_FIELD_TYPE_IS(kCompactFields, 0, CompactLine, kpos);
LINEX_FIELD_TYPE_IS(kCompactFields, 1, CompactLine, gfnu);
LINEX_FIELD_TYPE_IS(kCompactFields, 2, CompactLine, ispx);
LINEX_FIELD_TYPE_IS(kCompactFields, 3, CompactLine, enlo);
LINEX_FIELD_TYPE_IS(kCompactFields, 4, CompactLine, d1nu);
LINEX_FIELD_TYPE_IS(kCompactFields, 5, CompactLine, d2nu);
LINEX_FIELD_TYPE_IS(kCompactFields, 6, CompactLine, d3nu);
LINEX_FIELD_TYPE_IS(kFullFields, 0, FullLineArea::Line, wlout);
LINEX_FIELD_TYPE_IS(kFullFields, 1, FullLineArea::Line, enlod);
LINEX_FIELD_TYPE_IS(kFullFields, 2, FullLineArea::Line, enupd);
LINEX_FIELD_TYPE_IS(kFullFields, 4, FullLineArea::Line, wlvacd);
LINEX_FIELD_TYPE_IS(kFullFields, 5, FullLineArea::Line, ispx);
LINEX_FIELD_TYPE_IS(kFullFields, 6, FullLineArea::Line, d1);
LINEX_FIELD_TYPE_IS(kFullFields, 7, FullLineArea::Line, d2);
LINEX_FIELD_TYPE_IS(kFullFields, 8, FullLineArea::Line, d3);
LINEX_FIELD_TYPE_IS(kFullFields, 10, FullLineArea::Line, loggf);
LINEX_FIELD_TYPE_IS(kFullFields, 11, FullLineArea::Line, spcode);
LINEX_FIELD_TYPE_IS(kFullFields, 12, FullLineArea::Line, enlo);
LINEX_FIELD_TYPE_IS(kFullFields, 13, FullLineArea::Line, gf);
#undef LINEX_FIELD_TYPE_IS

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

  void fields(const char* name, std::span<const RecordField> fields) {
    line(std::string(name) + " = (");
    for (const RecordField& f : fields) {
      line("    (" + py(f.name) + ", " + py(dtype_of(f)) + ", " + std::to_string(f.offset) + "),");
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

// A derivation's name in the package.
const char* derivation_name(Derivation d) {
  switch (d) {
    case Derivation::kRecordNumber:
      return "record_number";
    case Derivation::kStored:
      return "stored";
    case Derivation::kTablog:
      return "tablog";
    case Derivation::kTablogLog10:
      return "tablog_log10";
    case Derivation::kIwlWavelength:
      return "iwl_wavelength";
    case Derivation::kSpeciesRowCode:
      return "species_row_code";
    case Derivation::kSpeciesRowIspx:
      return "species_row_ispx";
    case Derivation::kSelected:
      return "selected";
    case Derivation::kSpeciesName:
      break;
  }
  return "species_name";
}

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
  w.fields("PACKED_FIELDS", linex::util::kPackedFields);
  w.line();
  w.line("# Compact line file (fort.12): payload fields under dump's column names, payload offsets.");
  w.line("COMPACT_PAYLOAD_BYTES = " + std::to_string(CompactLine::kSize));
  w.fields("COMPACT_FIELDS", linex::util::kCompactFields);
  w.line();
  w.line("# Full line file (fort.14).");
  w.line("FULL_PAYLOAD_BYTES = " + std::to_string(FullLineArea::kSize));
  w.fields("FULL_FIELDS", linex::util::kFullFields);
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
  w.line("# How each column of the line records derives from its record: (column, derivation, source");
  w.line("# field); the derivations are those of linex-util dump (common/dump_columns.h).");
  w.line("DERIVATIONS = {");
  for (const DumpLayout& layout : linex::util::kDumpLayouts) {
    if (layout.kind == "header") continue;
    w.line("    " + py(layout.kind) + ": (");
    for (const auto& c : layout.columns) {
      w.line("        (" + py(c.name) + ", " + py(derivation_name(c.derive)) + ", " + py(c.source) + "),");
    }
    w.line("    ),");
  }
  w.line("}");
  w.line("# Each column's unit in astropy's notation, for the columns that have one (a count, an index,");
  w.line("# gf, a flag or a text has none).");
  w.line("UNITS = {");
  for (const DumpLayout& layout : linex::util::kDumpLayouts) {
    if (layout.kind == "header") continue;
    w.line("    " + py(layout.kind) + ": {");
    for (const auto& c : layout.columns) {
      if (!c.unit.empty()) w.line("        " + py(c.name) + ": " + py(c.unit) + ",");
    }
    w.line("    },");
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
  const auto number = [&](const char* name, std::size_t value) {
    w.line(std::string(name) + " = " + std::to_string(value));
  };
  w.line();
  w.line("# A campaign's directory: its manifest, and DIR/" + std::string(words::kRunsDirectory) +
         "/NNNNNN/ for each run (RUN_NAME_DIGITS");
  w.line("# digits); a run directory's own campaign files, its pipeline files, and the line files its");
  w.line("# outcome sums.");
  text("MANIFEST_NAME", words::kManifestName);
  text("RELAYOUT_NAME", words::kRelayoutName);
  text("RUNS_DIRECTORY", words::kRunsDirectory);
  number("RUN_NAME_DIGITS", words::kRunNameDigits);
  text("CLAIM_NAME", words::kClaimName);
  text("OUT_NAME", words::kOutName);
  text("ERR_NAME", words::kErrName);
  text("OUTCOME_NAME", words::kOutcomeName);
  text("LIST_NAME", words::kListName);
  text("COMPACT_NAME", words::kCompactName);
  text("FULL_NAME", words::kFullName);
  text("HEADER_NAME", words::kHeaderName);
  w.line("# The files an outcome sums: the line files, and the header in outcomes that record it.");
  w.line("SUMMED = (COMPACT_NAME, FULL_NAME, HEADER_NAME)");
  w.line();
  w.line("# The first line of a manifest and of an outcome, and the keys that start their lines.");
  text("MANIFEST_FIRST_LINE", words::kManifestFirstLine);
  text("OUTCOME_FIRST_LINE", words::kOutcomeFirstLine);
  text("MANIFEST_KEY_LIST", mkey::kList);
  text("MANIFEST_KEY_LIST_SIZE", mkey::kListSize);
  text("MANIFEST_KEY_LIST_MTIME", mkey::kListMtime);
  text("MANIFEST_KEY_LIST_SHA256", mkey::kListSha256);
  text("MANIFEST_KEY_COMMAND", mkey::kCommand);
  text("MANIFEST_KEY_LINEX", mkey::kLinex);
  text("MANIFEST_KEY_RUNS", mkey::kRuns);
  text("AIR", words::kAir);
  text("VACUUM", words::kVacuum);
  text("OUTCOME_KEY_RUN", okey::kRun);
  text("OUTCOME_KEY_WINDOW", okey::kWindow);
  text("OUTCOME_KEY_LIST_SHA256", okey::kListSha256);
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
  number("SHA256_HEX_DIGITS", words::kSha256HexDigits);
  w.line();
  w.line("# The most bytes an outcome and a manifest may hold when read, and the most runs of a campaign.");
  number("OUTCOME_MOST_BYTES", words::kOutcomeMostBytes);
  number("MANIFEST_MOST_BYTES", words::kManifestMostBytes);
  number("MOST_RUNS", words::kMostRuns);
  w.line();
  w.line("# Where a run stands, in the order campaign status counts them; the columns of campaign status --csv.");
  w.line("RUN_STATES = " + py_tuple(words::kStateNames));
  w.line("# Why a run is damaged, or an outcome is none: str.format patterns ({file}: the file's name in");
  w.line("# the run's directory; {reason}: the system's reason; CRC-32s as 8 hex digits).");
  text("DAMAGE_NOT_REGULAR", words::damage::kNotRegular);
  text("DAMAGE_CANNOT_EXAMINE", words::damage::kCannotExamine);
  text("DAMAGE_UNREADABLE", words::damage::kUnreadable);
  text("DAMAGE_TOO_LARGE", words::damage::kTooLarge);
  text("DAMAGE_SIZE", words::damage::kSize);
  text("DAMAGE_CRC", words::damage::kCrc);
  text("DAMAGE_NOT_OUTCOME_LINE", words::damage::kNotOutcomeLine);
  text("DAMAGE_KEY_TWICE", words::damage::kKeyTwice);
  text("DAMAGE_NO_END", words::damage::kNoEnd);
  text("DAMAGE_OTHER_RUN", words::damage::kOtherRun);
  text("DAMAGE_OTHER_RUN_UNNAMED", words::damage::kOtherRunUnnamed);
  text("DAMAGE_OTHER_WINDOW", words::damage::kOtherWindow);
  text("DAMAGE_OTHER_LIST", words::damage::kOtherList);
  w.line("# A run directory that is none ({dir}: \"the run directory\").");
  text("DAMAGE_DIRECTORY_SHOWN", words::damage::kDirectoryShown);
  text("DAMAGE_DIRECTORY_MISSING", words::damage::kDirectoryMissing);
  text("DAMAGE_DIRECTORY_LINK", words::damage::kDirectoryLink);
  text("DAMAGE_DIRECTORY_NOT_ONE", words::damage::kDirectoryNotOne);
  text("DAMAGE_DIRECTORY_UNEXAMINED", words::damage::kDirectoryUnexamined);
  w.line("# Why a manifest is none: a pattern of {file}, {line} and one of the whys; and a directory without one.");
  text("MANIFEST_DAMAGE", words::manifest_damage::kLine);
  text("MANIFEST_NOT_MANIFEST", words::manifest_damage::kNotManifest);
  text("MANIFEST_UNREADABLE_LINE", words::manifest_damage::kUnreadableLine);
  text("MANIFEST_LAST_LINE_OPEN", words::manifest_damage::kLastLineOpen);
  text("MANIFEST_EMPTY", words::manifest_damage::kEmpty);
  text("MANIFEST_NO_LIST", words::manifest_damage::kNoList);
  text("MANIFEST_RUNS_MISSING", words::manifest_damage::kRunsMissing);
  text("NO_CAMPAIGN", words::manifest_damage::kNoCampaign);
  text("STOPPED_RELAYOUT", words::manifest_damage::kStoppedRelayout);
  w.line("STATUS_COLUMNS = " + py_tuple(words::kStatusColumns));
}

// check's finding on lines repeated across runs: its words, and the duplicate rule's tolerances.
void write_check(Writer& w) {
  namespace words = linex::util::check_words;
  const auto text = [&](const char* name, std::string_view value) { w.line(std::string(name) + " = " + py(value)); };
  w.line();
  w.line("# Two lines are one when they hold the same species, IWLs at most SAME_LINE_IWL_STEPS apart and");
  w.line("# lower energies whose TABLOG entries are the same or neighbours, or lie within SAME_ENERGY_CM1.");
  w.line("SAME_LINE_IWL_STEPS = " + std::to_string(linex::kSameLineIwlSteps));
  w.line("SAME_ENERGY_CM1 = " + py_double(linex::kSameEnergyCm1));
  w.line("# check's finding on lines of fort.14 that repeat an earlier run's: str.format patterns.");
  text("REPEATED_BLOCK", words::kRepeatedBlock);
  text("REPEATED_LINES", words::kRepeatedLines);
  w.line("NAMED_REPEATS = " + std::to_string(words::kNamedRepeats));
  text("REPEAT_NAMED", words::kRepeatNamed);
  text("REPEATS_MORE", words::kRepeatsMore);
  text("TWICE", words::kTwice);
  text("TIMES", words::kTimes);
  text("WAY_BACK_ONE_LIST", words::kWayBackOneList);
  text("WAY_BACK_SHARED", words::kWayBackShared);
}

void write_layout(std::FILE* out) {
  Writer w(out);
  write_records(w);
  write_header_fields(w);
  write_species(w);
  write_columns(w);
  write_campaign(w);
  write_check(w);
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
