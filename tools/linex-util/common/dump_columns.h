// The columns `linex-util dump` prints for each kind of file, and what each one means. Written
// once here: dump's table and CSV take their column names from it, `dump --help` prints its
// notes, and the Python package's layout module is generated from it
// (codegen/write_python_layout.cpp), so the CSV and the package share names and meanings.
//
// Everything is constexpr, so the help text is assembled when dump is compiled and a column
// without a note, or a note naming no column, fails the build. It lies in the lowest wing, so
// that the generator reaches it without reaching into the commands.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "format/line_records.h"
#include "format/run_header.h"

namespace linex::util {

// A field stored in a record: its name (the record's own for a packed line, dump's column name
// for the line files), its offset in the record or payload, bytes, and its type, all
// little-endian.
enum class FieldType { kInt16, kUInt16, kInt32, kFloat32, kFloat64, kBytes };

struct RecordField {
  std::string_view name;
  std::size_t offset = 0;
  FieldType type = FieldType::kInt32;
  std::size_t bytes = 4;
};

inline constexpr RecordField kPackedFields[] = {
    {"iwl", PackedLine::kIwl, FieldType::kInt32, 4},     {"ispc", PackedLine::kIspc, FieldType::kInt16, 2},
    {"ixen", PackedLine::kIxen, FieldType::kUInt16, 2},  {"ixgf", PackedLine::kIxgf, FieldType::kUInt16, 2},
    {"ixd1", PackedLine::kIxd1, FieldType::kUInt16, 2},  {"ixd2", PackedLine::kIxd2, FieldType::kUInt16, 2},
    {"ixd3", PackedLine::kIxd3, FieldType::kUInt16, 2}};

inline constexpr RecordField kCompactFields[] = {
    {"kpos", CompactLine::kKpos, FieldType::kInt32, 4},      {"gfnu", CompactLine::kGfnu, FieldType::kFloat32, 4},
    {"ispx", CompactLine::kIspx, FieldType::kInt32, 4},      {"enlo_cm1", CompactLine::kEnlo, FieldType::kFloat32, 4},
    {"d1nu", CompactLine::kD1nu, FieldType::kFloat32, 4},    {"d2nu", CompactLine::kD2nu, FieldType::kFloat32, 4},
    {"d3nu", CompactLine::kD3nu, FieldType::kFloat32, 4},    {"spare", CompactLine::kSpare, FieldType::kFloat32, 4}};

inline constexpr RecordField kFullFields[] = {
    {"wlout_nm", FullLineArea::kWlout, FieldType::kFloat64, 8},
    {"enlod_cm1", FullLineArea::kEnlod, FieldType::kFloat64, 8},
    {"enupd_cm1", FullLineArea::kEnupd, FieldType::kFloat64, 8},
    {"text64", FullLineArea::kText64, FieldType::kBytes, FullLineArea::kText64Size},
    {"wlvacd_nm", FullLineArea::kWlvacd, FieldType::kFloat64, 8},
    {"ispx", FullLineArea::kIspx, FieldType::kInt32, 4},
    {"d1", FullLineArea::kD1, FieldType::kFloat32, 4},
    {"d2", FullLineArea::kD2, FieldType::kFloat32, 4},
    {"d3", FullLineArea::kD3, FieldType::kFloat32, 4},
    {"tag", FullLineArea::kTag, FieldType::kBytes, 4},
    {"loggf", FullLineArea::kLoggf, FieldType::kFloat32, 4},
    {"spcode", FullLineArea::kSpcode, FieldType::kFloat32, 4},
    {"enlo_cm1", FullLineArea::kEnlo, FieldType::kFloat32, 4},
    {"gf", FullLineArea::kGf, FieldType::kFloat32, 4}};

// How a column's value comes from its record's field `source`; dump and the Python package's
// decoders each implement every one of these, and take from the table which applies where.
enum class Derivation {
  kRecordNumber,    // the record's number in the file, from 1 (no source)
  kStored,          // the field as stored (a text's bytes, escaped as dump shows them)
  kTablog,          // TABLOG at the field's index: a float32
  kTablogLog10,     // the C library's log10 of TABLOG at the field's index, widened to 64 bits
  kIwlWavelength,   // exp(IWL * WLSTEP): the vacuum wavelength, nm, in 64 bits
  kSpeciesRowCode,  // the species code (as dump shows it) of species row |ISPC| div 10
  kSpeciesRowIspx,  // ISPTAB of species row |ISPC| div 10
  kSelected,        // 1 when ISPC <= 0 (marked for conversion), else 0
  kSpeciesName,     // the species name of the species index ISPX ("Fe II")
};

struct DumpColumn {
  std::string_view name;
  int width = 0;      // minimum width in the aligned table
  bool text = false;  // left-aligned text rather than a number
  Derivation derive = Derivation::kStored;
  std::string_view source;  // the record's field it derives from
  // A number in the aligned table: digits after the point, in scientific rather than fixed
  // notation. The CSV writes every number as its shortest exact text.
  int decimals = 0;
  bool scientific = false;
  // The value's unit in astropy's notation ("nm", "cm-1", "cm3 s-1"); empty for a column
  // without one (a count, an index, gf, a flag, a text). The Python package's tables carry it.
  std::string_view unit;
};

// The rows of the tables of columns below: the record number, a text, a number in fixed or
// scientific notation with `decimals` digits after the point and its `unit`, and an integer.
constexpr DumpColumn record_column(int width) {
  return {"record", width, false, Derivation::kRecordNumber, {}, 0, false, {}};
}
constexpr DumpColumn text_column(std::string_view name, int width, Derivation d, std::string_view source) {
  return {name, width, true, d, source, 0, false, {}};
}
constexpr DumpColumn fixed_column(std::string_view name, int width, Derivation d, std::string_view source,
                                  int decimals, std::string_view unit = {}) {
  return {name, width, false, d, source, decimals, false, unit};
}
constexpr DumpColumn sci_column(std::string_view name, int width, Derivation d, std::string_view source,
                                int decimals, std::string_view unit = {}) {
  return {name, width, false, d, source, decimals, true, unit};
}
constexpr DumpColumn integer_column(std::string_view name, int width, Derivation d, std::string_view source) {
  return {name, width, false, d, source, 0, false, {}};
}

// One entry of the help's lists: `label` names what it describes as the help writes it
// ("damp1..damp3"), `names` lists those columns (or header fields) one by one, separated by
// blanks, and `text` says what they mean, broken into lines with '\n' as the help shows it.
struct ColumnNote {
  std::string_view label;
  std::string_view names;
  std::string_view text;
};

struct DumpLayout {
  std::string_view kind;     // as --kind takes it
  std::string_view heading;  // the help's heading of the list of notes
  std::span<const DumpColumn> columns;  // in the order of the table and the CSV
  std::span<const ColumnNote> notes;
  std::span<const RecordField> fields;  // of its records (none for the header's rows)
};

// Every kind's first column.
inline constexpr std::string_view kRecordColumn = "record";
inline constexpr std::string_view kRecordMeaning = "the record's number in the file, from 1";

inline constexpr DumpColumn kListColumns[] = {
    record_column(8),
    fixed_column("wavelength_nm", 13, Derivation::kIwlWavelength, "iwl", 5, "nm"),
    text_column("species", 7, Derivation::kSpeciesRowCode, "ispc"),
    sci_column("gf", 11, Derivation::kTablog, "ixgf", 4),
    fixed_column("loggf", 7, Derivation::kTablogLog10, "ixgf", 3),
    fixed_column("elo_cm1", 11, Derivation::kTablog, "ixen", 3, "cm-1"),
    sci_column("damp1", 10, Derivation::kTablog, "ixd1", 3, "s-1"),
    sci_column("damp2", 10, Derivation::kTablog, "ixd2", 3, "cm3 s-1"),
    sci_column("damp3", 10, Derivation::kTablog, "ixd3", 3, "cm3 s-1"),
    integer_column("select", 6, Derivation::kSelected, "ispc"),
    integer_column("ispx", 4, Derivation::kSpeciesRowIspx, "ispc")};

inline constexpr ColumnNote kListNotes[] = {
    {"wavelength_nm", "wavelength_nm", "vacuum wavelength, nm"},
    {"species", "species",
     "species code Z.ss: element Z and ionisation stage ss (26.00 = Fe I,\n"
     "26.01 = Fe II); k=N when the record's species row N has no species"},
    {"gf", "gf", "gf, the oscillator strength times the lower level's statistical weight"},
    {"loggf", "loggf", "log10 of gf"},
    {"elo_cm1", "elo_cm1", "lower-level energy, cm^-1"},
    {"damp1..damp3", "damp1 damp2 damp3",
     "the three damping constants: damp1 in s^-1, damp2 and damp3 in\n"
     "s^-1 cm^3"},
    {"select", "select", "1 when the record is marked for conversion, 0 when linex skips it"},
    {"ispx", "ispx",
     "the species index ISPX linex writes for it (6 per element: 6(Z-1) +\n"
     "stage + 1 for an ordinary species); 0 = none, linex skips the line"},
};

inline constexpr DumpColumn kCompactColumns[] = {
    record_column(8),
    integer_column("kpos", 9, Derivation::kStored, "kpos"),
    sci_column("gfnu", 13, Derivation::kStored, "gfnu", 6),
    integer_column("ispx", 4, Derivation::kStored, "ispx"),
    fixed_column("enlo_cm1", 11, Derivation::kStored, "enlo_cm1", 3, "cm-1"),
    sci_column("d1nu", 11, Derivation::kStored, "d1nu", 4),
    sci_column("d2nu", 11, Derivation::kStored, "d2nu", 4, "cm3"),
    sci_column("d3nu", 11, Derivation::kStored, "d3nu", 4, "cm3"),
    fixed_column("spare", 5, Derivation::kStored, "spare", 0)};

inline constexpr ColumnNote kCompactNotes[] = {
    {"kpos", "kpos",
     "position on the run's output wavelength grid: 1 is the first grid\n"
     "point at or above WLBEG, each step a factor 1 + 1/R in wavelength;\n"
     "0 or less for a line in the 1 nm margin below the window"},
    {"gfnu", "gfnu", "gf x 0.01502 / nu, nu the line's frequency in s^-1"},
    {"ispx", "ispx",
     "the species index ISPX (6 per element: 6(Z-1) + stage + 1 for an\n"
     "ordinary species)"},
    {"enlo_cm1", "enlo_cm1", "lower-level energy, cm^-1"},
    {"d1nu..d3nu", "d1nu d2nu d3nu",
     "the damping constants divided by 4 pi nu (12.5664 nu): d1nu has no\n"
     "unit, d2nu and d3nu are in cm^3"},
    {"spare", "spare", "always 0"},
};

inline constexpr DumpColumn kFullColumns[] = {
    record_column(8),
    fixed_column("wlout_nm", 12, Derivation::kStored, "wlout_nm", 6, "nm"),
    fixed_column("enlod_cm1", 11, Derivation::kStored, "enlod_cm1", 3, "cm-1"),
    fixed_column("enupd_cm1", 11, Derivation::kStored, "enupd_cm1", 3, "cm-1"),
    text_column("text64", 6, Derivation::kStored, "text64"),
    fixed_column("wlvacd_nm", 12, Derivation::kStored, "wlvacd_nm", 6, "nm"),
    integer_column("ispx", 4, Derivation::kStored, "ispx"),
    sci_column("d1", 10, Derivation::kStored, "d1", 3, "s-1"),
    sci_column("d2", 10, Derivation::kStored, "d2", 3, "cm3 s-1"),
    sci_column("d3", 10, Derivation::kStored, "d3", 3, "cm3 s-1"),
    text_column("tag", 4, Derivation::kStored, "tag"),
    fixed_column("loggf", 7, Derivation::kStored, "loggf", 3),
    fixed_column("spcode", 6, Derivation::kStored, "spcode", 2),
    fixed_column("enlo_cm1", 11, Derivation::kStored, "enlo_cm1", 3, "cm-1"),
    sci_column("gf", 11, Derivation::kStored, "gf", 4),
    text_column("species", 7, Derivation::kSpeciesName, "ispx")};

inline constexpr ColumnNote kFullNotes[] = {
    {"wlout_nm", "wlout_nm",
     "the line's wavelength as the run works: in air when the run header's\n"
     "IFVAC is 0, in vacuum otherwise; nm"},
    {"enlod_cm1", "enlod_cm1", "lower-level energy, cm^-1"},
    {"enupd_cm1", "enupd_cm1", "upper-level energy, cm^-1: the lower one plus the line's wavenumber"},
    {"text64", "text64", "64 characters reserved for a line label; linex leaves them blank"},
    {"wlvacd_nm", "wlvacd_nm", "vacuum wavelength, nm"},
    {"ispx", "ispx",
     "the species index ISPX (6 per element: 6(Z-1) + stage + 1 for an\n"
     "ordinary species)"},
    {"d1, d2, d3", "d1 d2 d3", "the three damping constants: d1 in s^-1, d2 and d3 in s^-1 cm^3"},
    {"tag", "tag", "4 characters, 'K' and three blanks in every record: a fixed mark"},
    {"loggf", "loggf", "log10 of gf"},
    {"spcode", "spcode",
     "species code Z.ss from ispx (26.01 = Fe II), a 32-bit float: 26.01\n"
     "is stored as 26.0100002; a species in the sixth place of its element\n"
     "(stage 5 of Z 5-16 and 20-28, or a special species) reads Z.99"},
    {"enlo_cm1", "enlo_cm1", "lower-level energy, cm^-1, as a 32-bit value"},
    {"gf", "gf", "gf, the oscillator strength times the lower level's statistical weight"},
    {"species", "species",
     "the species of ispx as people write it: element and stage in Roman\n"
     "numerals (Fe II); Z.99 for a special species; ISPX N for an index\n"
     "that no species has"},
};

// A run header is printed as one row per field: record, field name, value.
inline constexpr DumpColumn kHeaderColumns[] = {record_column(6), text_column("field", 14, Derivation::kStored, {}),
                                                text_column("value", 0, Derivation::kStored, {})};

inline constexpr ColumnNote kHeaderNotes[] = {
    {"payload_bytes, form", "payload_bytes form",
     "2848 bytes ('read' form, as a header reaches linex) or 2856\n"
     "('written' form, as linex and 'linex-util init' write it)"},
    {"NLINES", "NLINES", "lines in the run's line files: the running count each run adds to"},
    {"IFVAC", "IFVAC", "0: the run works in air wavelengths; any other value: in vacuum"},
    {"WLBEG, WLEND", "WLBEG WLEND",
     "the run's wavelength window, nm (linex takes lines from 1 nm below\n"
     "WLBEG to 1 nm above WLEND)"},
    {"RESOLU", "RESOLU", "resolving power R of the output wavelength grid"},
    {"RATIO, RATIOLG", "RATIO RATIOLG", "the grid's step: 1 + 1/R, and its natural logarithm"},
    {"DECKJ", "DECKJ_count DECKJ_nonzero DECKJ_nan DECKJ_min DECKJ_max",
     "a block of 693 numbers for other steps of the pipeline, shown as\n"
     "DECKJ_count, _nonzero, _min and _max (and _nan, NaNs not counted)"},
    {"LENGTH, IFNLTE, N19, TURBV, IFPRED, CUTOFF, LINOUT", "LENGTH IFNLTE N19 TURBV IFPRED CUTOFF LINOUT",
     "fields of other steps of the\n"
     "pipeline; linex passes them through unchanged"},
    {"NDELET, NELDLT", "NDELET NELDLT", "two counters that end the written form; linex always writes 0"},
};

// The fields of a run header in the order dump prints them, after payload_bytes and form. A
// field is printed when the record's payload reaches past it (NDELET and NELDLT only in the
// written form). The DECKJ block is printed as its summary rows (DECKJ_count and the rest).
enum class HeaderFieldType { kInt32, kFloat32, kFloat64, kFloat32Block };

struct HeaderField {
  std::string_view name;
  std::size_t offset = 0;  // in the payload, bytes
  HeaderFieldType type = HeaderFieldType::kInt32;
  std::size_t count = 1;   // values (kFloat32Block only)
};

inline constexpr HeaderField kHeaderFields[] = {
    {"NLINES", RunHeader::kNlines, HeaderFieldType::kInt32},
    {"LENGTH", RunHeader::kLength, HeaderFieldType::kInt32},
    {"IFVAC", RunHeader::kIfvac, HeaderFieldType::kInt32},
    {"IFNLTE", RunHeader::kIfnlte, HeaderFieldType::kInt32},
    {"N19", RunHeader::kN19, HeaderFieldType::kInt32},
    {"TURBV", RunHeader::kTurbv, HeaderFieldType::kFloat32},
    {"DECKJ", RunHeader::kDeckj, HeaderFieldType::kFloat32Block, RunHeader::kDeckjSize / 4},
    {"IFPRED", RunHeader::kIfpred, HeaderFieldType::kInt32},
    {"WLBEG", RunHeader::kWlbeg, HeaderFieldType::kFloat64},
    {"WLEND", RunHeader::kWlend, HeaderFieldType::kFloat64},
    {"RESOLU", RunHeader::kResolu, HeaderFieldType::kFloat64},
    {"RATIO", RunHeader::kRatio, HeaderFieldType::kFloat64},
    {"RATIOLG", RunHeader::kRatiolg, HeaderFieldType::kFloat64},
    {"CUTOFF", RunHeader::kCutoff, HeaderFieldType::kFloat32},
    {"LINOUT", RunHeader::kLinout, HeaderFieldType::kInt32},
    {"NDELET", RunHeader::kNdelet, HeaderFieldType::kInt32},
    {"NELDLT", RunHeader::kNeldlt, HeaderFieldType::kInt32},
};

// Bytes one value of a header field occupies.
constexpr std::size_t value_bytes(HeaderFieldType type) {
  return type == HeaderFieldType::kFloat64 ? 8 : 4;
}

inline constexpr DumpLayout kDumpLayouts[] = {
    {"list", "Columns of a packed line list (fort.11), one 16-byte record per line:", kListColumns, kListNotes,
     kPackedFields},
    {"compact", "Columns of a compact line file (fort.12), one record per converted line:", kCompactColumns,
     kCompactNotes, kCompactFields},
    {"full", "Columns of a full line file (fort.14), one record per converted line:", kFullColumns, kFullNotes,
     kFullFields},
    {"header", "Fields of a run header (fort.93), one row each:", kHeaderColumns, kHeaderNotes,
     {}},
};

// The layout of kind "list", "compact", "full" or "header".
constexpr const DumpLayout& dump_layout(std::string_view kind) {
  for (const DumpLayout& l : kDumpLayouts) {
    if (l.kind == kind) return l;
  }
  return kDumpLayouts[0];
}

// The blank-separated words of `names`, one at a time.
template <typename Visit>
constexpr void for_each_name(std::string_view names, Visit visit) {
  while (!names.empty()) {
    const std::size_t end = names.find(' ');
    visit(names.substr(0, end));
    names = end == std::string_view::npos ? std::string_view{} : names.substr(end + 1);
  }
}

// How many notes of `layout` name `name`.
constexpr int notes_naming(const DumpLayout& layout, std::string_view name) {
  int n = 0;
  for (const ColumnNote& note : layout.notes) {
    for_each_name(note.names, [&](std::string_view w) { n += w == name ? 1 : 0; });
  }
  return n;
}

// The note that describes column (or header field) `name` of `layout`; its text is empty for
// the record column and for names no note describes.
constexpr ColumnNote note_of(const DumpLayout& layout, std::string_view name) {
  for (const ColumnNote& note : layout.notes) {
    bool found = false;
    for_each_name(note.names, [&](std::string_view w) { found = found || w == name; });
    if (found) return note;
  }
  return {};
}

// The lists of notes as dump --help prints them, each after a blank line and its heading: a
// note's label in a column of 15 characters (or followed by two blanks, when longer), its text's
// further lines indented to the same column. `out` takes the text piece by piece.
template <typename Out>
constexpr void write_column_notes(Out& out) {
  constexpr std::size_t kLabelColumn = 15;
  for (const DumpLayout& layout : kDumpLayouts) {
    out("\n");
    out(layout.heading);
    out("\n");
    for (const ColumnNote& note : layout.notes) {
      out("  ");
      out(note.label);
      for (std::size_t i = note.label.size(); i < kLabelColumn - 2; ++i) out(" ");
      out("  ");
      std::string_view text = note.text;
      for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        out(text.substr(0, end));
        out("\n");
        for (std::size_t i = 0; i < kLabelColumn + 2; ++i) out(" ");
        text = text.substr(end + 1);
      }
      out(text);
      out("\n");
    }
  }
}

// The field `name` of `layout`'s records; its name is empty when there is none.
constexpr RecordField field_of(const DumpLayout& layout, std::string_view name) {
  for (const RecordField& f : layout.fields) {
    if (f.name == name) return f;
  }
  return {};
}

namespace detail {

// Every field lies within its record of `bytes` (dump reads the fields of each record it has
// read whole, by these offsets alone).
constexpr bool fields_fit(std::span<const RecordField> fields, std::size_t bytes) {
  for (const RecordField& f : fields) {
    if (f.offset > bytes || f.bytes > bytes - f.offset) return false;
  }
  return true;
}

// Every column of a kind of line records but the record number derives from a field of its
// records, and what each derivation reads has the type it needs.
constexpr bool columns_derive_from_fields(const DumpLayout& layout) {
  for (const DumpColumn& c : layout.columns) {
    if (c.derive == Derivation::kRecordNumber) continue;
    const RecordField f = field_of(layout, c.source);
    if (f.name.empty()) return false;
    switch (c.derive) {
      case Derivation::kTablog:
      case Derivation::kTablogLog10:
        if (f.type != FieldType::kUInt16) return false;
        break;
      case Derivation::kSpeciesRowCode:
      case Derivation::kSpeciesRowIspx:
      case Derivation::kSelected:
        if (f.type != FieldType::kInt16) return false;
        break;
      case Derivation::kIwlWavelength:
      case Derivation::kSpeciesName:
        if (f.type != FieldType::kInt32) return false;
        break;
      case Derivation::kRecordNumber:
      case Derivation::kStored:
        break;
    }
  }
  return true;
}

// Every column but the record column (and a header's field and value columns, whose rows are
// the header's fields) has exactly one note, and every name a note lists is such a column.
constexpr bool notes_match_columns(const DumpLayout& layout) {
  if (layout.columns.empty() || layout.columns[0].name != kRecordColumn) return false;
  const bool header = layout.kind == "header";
  if (!header) {
    for (std::size_t i = 1; i < layout.columns.size(); ++i) {
      if (notes_naming(layout, layout.columns[i].name) != 1) return false;
    }
  }
  bool every_name_known = true;
  for (const ColumnNote& note : layout.notes) {
    for_each_name(note.names, [&](std::string_view w) {
      bool known = false;
      for (const DumpColumn& c : layout.columns) known = known || (!header && c.name == w);
      if (header) {
        for (const HeaderField& f : kHeaderFields) {
          known = known || f.name == w || (f.type == HeaderFieldType::kFloat32Block && w.starts_with(f.name));
        }
        known = known || w == "payload_bytes" || w == "form";
      }
      every_name_known = every_name_known && known;
    });
  }
  return every_name_known;
}

constexpr bool header_fields_have_notes() {
  for (const HeaderField& f : kHeaderFields) {
    const std::string_view name = f.type == HeaderFieldType::kFloat32Block ? std::string_view("DECKJ_count") : f.name;
    if (notes_naming(dump_layout("header"), name) != 1) return false;
  }
  return true;
}

// Each unit a column may carry, in astropy's notation and as the help's notes write it.
struct UnitSpelling {
  std::string_view unit;
  std::string_view written;
};
inline constexpr UnitSpelling kUnitSpellings[] = {
    {"nm", "nm"}, {"cm-1", "cm^-1"}, {"s-1", "s^-1"}, {"cm3 s-1", "s^-1 cm^3"}, {"cm3", "cm^3"}};

// Every column's unit is a known one that its note names, a text has none, and a name's suffix
// (_nm, _cm1) is the unit the column carries, so that the tables' units and the help agree.
constexpr bool units_match_notes(const DumpLayout& layout) {
  for (const DumpColumn& c : layout.columns) {
    if (c.name.ends_with("_nm") && c.unit != "nm") return false;
    if (c.name.ends_with("_cm1") && c.unit != "cm-1") return false;
    if (c.unit.empty()) continue;
    if (c.text) return false;
    bool named = false;
    for (const UnitSpelling& u : kUnitSpellings) {
      named = named || (u.unit == c.unit && note_of(layout, c.name).text.find(u.written) != std::string_view::npos);
    }
    if (!named) return false;
  }
  return true;
}

}  // namespace detail

static_assert(detail::units_match_notes(kDumpLayouts[0]));
static_assert(detail::units_match_notes(kDumpLayouts[1]));
static_assert(detail::units_match_notes(kDumpLayouts[2]));
static_assert(detail::notes_match_columns(kDumpLayouts[0]));
static_assert(detail::notes_match_columns(kDumpLayouts[1]));
static_assert(detail::notes_match_columns(kDumpLayouts[2]));
static_assert(detail::notes_match_columns(kDumpLayouts[3]));
static_assert(detail::header_fields_have_notes());
static_assert(detail::fields_fit(kPackedFields, PackedLine::kSize));
static_assert(detail::fields_fit(kCompactFields, CompactLine::kSize));
static_assert(detail::fields_fit(kFullFields, FullLineArea::kSize));
static_assert(detail::columns_derive_from_fields(kDumpLayouts[0]));
static_assert(detail::columns_derive_from_fields(kDumpLayouts[1]));
static_assert(detail::columns_derive_from_fields(kDumpLayouts[2]));

}  // namespace linex::util
