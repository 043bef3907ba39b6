// linex-util dump: the records of a packed list, a line file or a run header as physical values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "format/species.h"
#include "format/value_tables.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/table_writer.h"
#include "linex-util/pack/value_index.h"
#include "linex-util/run_files/record_file.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util dump FILE [--kind list|compact|full|header] [--csv] [--limit N]\n"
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
    "\n"
    "An empty file prints the header row only (a note on standard error says it is empty). A\n"
    "file that is not of the kind being read (a bad length word, a record of the wrong size, a\n"
    "size that is not a multiple of 16) is an error, and nothing is printed.\n"
    "\n"
    "Every kind starts with 'record', the record's number in the file, from 1. The damping\n"
    "constants are stored as the line list gives them; by the usual convention the first is the\n"
    "radiative damping (s^-1), the second and third Stark and van der Waals damping per\n"
    "perturber (s^-1 cm^3, i.e. per particle per cm^3).\n"
    "\n"
    "Columns of a packed line list (fort.11), one 16-byte record per line:\n"
    "  wavelength_nm  vacuum wavelength, nm\n"
    "  species        species code Z.ss: element Z and ionisation stage ss (26.00 = Fe I,\n"
    "                 26.01 = Fe II); k=N when the record's species row N has no species\n"
    "  gf             gf, the oscillator strength times the lower level's statistical weight\n"
    "  loggf          log10 of gf\n"
    "  elo_cm1        lower-level energy, cm^-1\n"
    "  damp1..damp3   the three damping constants (units above)\n"
    "  select         1 when the record is marked for conversion, 0 when linex skips it\n"
    "  ispx           the species index ISPX linex writes for it (6 per element: 6(Z-1) +\n"
    "                 stage + 1 for an ordinary species); 0 = none, linex skips the line\n"
    "\n"
    "Columns of a compact line file (fort.12), one record per converted line:\n"
    "  kpos           position on the run's output wavelength grid: 1 is the first grid\n"
    "                 point at or above WLBEG, each step a factor 1 + 1/R in wavelength;\n"
    "                 0 or less for a line in the 1 nm margin below the window\n"
    "  gfnu           gf x 0.01502 / nu, nu the line's frequency in s^-1\n"
    "  ispx           species index, as above\n"
    "  enlo_cm1       lower-level energy, cm^-1\n"
    "  d1nu..d3nu     the damping constants divided by 4 pi nu (12.5664 nu): d1nu has no\n"
    "                 unit, d2nu and d3nu are in cm^3\n"
    "  spare          always 0\n"
    "\n"
    "Columns of a full line file (fort.14), one record per converted line:\n"
    "  wlout_nm       the line's wavelength as the run works: in air when the run header's\n"
    "                 IFVAC is 0, in vacuum otherwise; nm\n"
    "  enlod_cm1      lower-level energy, cm^-1\n"
    "  enupd_cm1      upper-level energy, cm^-1: the lower one plus the line's wavenumber\n"
    "  text64         64 characters reserved for a line label; linex leaves them blank\n"
    "  wlvacd_nm      vacuum wavelength, nm\n"
    "  ispx           species index, as above\n"
    "  d1, d2, d3     the three damping constants: d1 in s^-1, d2 and d3 in s^-1 cm^3\n"
    "  tag            4 characters, 'K' and three blanks in every record: a fixed mark\n"
    "  loggf          log10 of gf\n"
    "  spcode         species code Z.ss as a number, from ispx (26.01 = Fe II); a species in\n"
    "                 the sixth place of its element (stage 5 of Z 5-16 and 20-28, or a\n"
    "                 special species) reads Z.99\n"
    "  enlo_cm1       lower-level energy, cm^-1, as a 32-bit value\n"
    "  gf             gf\n"
    "\n"
    "Fields of a run header (fort.93), one row each:\n"
    "  payload_bytes, form  2848 bytes ('read' form, as a header reaches linex) or 2856\n"
    "                 ('written' form, as linex and 'linex-util init' write it)\n"
    "  NLINES         lines in the run's line files: the running count each run adds to\n"
    "  IFVAC          0: the run works in air wavelengths; any other value: in vacuum\n"
    "  WLBEG, WLEND   the run's wavelength window, nm (linex takes lines from 1 nm below\n"
    "                 WLBEG to 1 nm above WLEND)\n"
    "  RESOLU         resolving power R of the output wavelength grid\n"
    "  RATIO, RATIOLG  the grid's step: 1 + 1/R, and its natural logarithm\n"
    "  DECKJ          a block of 693 numbers for other steps of the pipeline, shown as\n"
    "                 DECKJ_count, _nonzero, _min and _max (and _nan, NaNs not counted)\n"
    "  LENGTH, IFNLTE, N19, TURBV, IFPRED, CUTOFF, LINOUT  fields of other steps of the\n"
    "                 pipeline; linex passes them through unchanged\n"
    "  NDELET, NELDLT  two counters that end the written form; linex always writes 0\n";

std::string integer(std::int64_t v) { return std::to_string(v); }

// A value in the table's human format or, for CSV, exactly.
std::string value(double v, bool csv, int decimals, bool sci) {
  if (csv) return shortest(v);
  return sci ? scientific(v, decimals) : fixed(v, decimals);
}
std::string value(float v, bool csv, int decimals, bool sci) {
  if (csv) return shortest(v);
  return sci ? scientific(static_cast<double>(v), decimals) : fixed(static_cast<double>(v), decimals);
}

// Printable text of raw bytes: ASCII as is, anything else as \xNN.
std::string text_of(const unsigned char* p, std::size_t size, bool trim_right) {
  std::string s;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      s += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 15];
    }
  }
  if (trim_right) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
  }
  return s;
}

struct DumpOptions {
  bool csv = false;
  std::uint64_t limit = UINT64_MAX;
};

void dump_list(const std::string& path, const DumpOptions& o) {
  TableWriter t(stdout,
                {{"record", 8}, {"wavelength_nm", 13}, {"species", 7, true}, {"gf", 11},
                 {"loggf", 7}, {"elo_cm1", 11}, {"damp1", 10}, {"damp2", 10}, {"damp3", 10},
                 {"select", 6}, {"ispx", 4}},
                o.csv);
  read_packed_list(path, [&] { t.header(); }, [&](std::uint64_t n, const unsigned char* bytes) {
    if (n > o.limit) return false;
    const PackedLine l = PackedLine::decode(bytes);
    const std::int32_t k = l.species_row();
    const std::optional<Species> species = species_of_row(k);
    const float gf = tablog_entry(l.ixgf);
    t.row({integer(static_cast<std::int64_t>(n)),
           value(vacuum_nm_of_iwl(l.iwl), o.csv, 5, false),
           species ? species_code_text(*species) : "k=" + integer(k),
           value(gf, o.csv, 4, true),
           value(std::log10(static_cast<double>(gf)), o.csv, 3, false),
           value(tablog_entry(l.ixen), o.csv, 3, false),
           value(tablog_entry(l.ixd1), o.csv, 3, true),
           value(tablog_entry(l.ixd2), o.csv, 3, true),
           value(tablog_entry(l.ixd3), o.csv, 3, true),
           l.selected() ? "1" : "0",
           integer(isptab(k))});
    return true;
  });
}

void dump_compact(const std::string& path, const DumpOptions& o) {
  TableWriter t(stdout,
                {{"record", 8}, {"kpos", 9}, {"gfnu", 13}, {"ispx", 4}, {"enlo_cm1", 11},
                 {"d1nu", 11}, {"d2nu", 11}, {"d3nu", 11}, {"spare", 5}},
                o.csv);
  read_sequential_file(path, FileKind::kCompact, {CompactLine::kSize}, [&] { t.header(); },
                       [&](std::uint64_t n, const std::vector<unsigned char>& p) {
                         if (n > o.limit) return false;
                         const CompactLine c = CompactLine::decode(p.data());
                         t.row({integer(static_cast<std::int64_t>(n)), integer(c.kpos),
                                value(c.gfnu, o.csv, 6, true), integer(c.ispx),
                                value(c.enlo, o.csv, 3, false), value(c.d1nu, o.csv, 4, true),
                                value(c.d2nu, o.csv, 4, true), value(c.d3nu, o.csv, 4, true),
                                value(load_f32(p.data() + CompactLine::kSpare), o.csv, 0, false)});
                         return true;
                       });
}

void dump_full(const std::string& path, const DumpOptions& o) {
  TableWriter t(stdout,
                {{"record", 8}, {"wlout_nm", 12}, {"enlod_cm1", 11}, {"enupd_cm1", 11},
                 {"text64", 6, true}, {"wlvacd_nm", 12}, {"ispx", 4}, {"d1", 10}, {"d2", 10},
                 {"d3", 10}, {"tag", 4, true}, {"loggf", 7}, {"spcode", 6}, {"enlo_cm1", 11},
                 {"gf", 11}},
                o.csv);
  read_sequential_file(
      path, FileKind::kFull, {FullLineArea::kSize}, [&] { t.header(); }, [&](std::uint64_t n, const std::vector<unsigned char>& p) {
        if (n > o.limit) return false;
        const FullLineArea::Line l = FullLineArea::decode(p.data());
        // The table shows texts without their trailing blanks; the CSV keeps every byte.
        t.row({integer(static_cast<std::int64_t>(n)), value(l.wlout, o.csv, 6, false),
               value(l.enlod, o.csv, 3, false), value(l.enupd, o.csv, 3, false),
               text_of(p.data() + FullLineArea::kText64, FullLineArea::kText64Size, !o.csv),
               value(l.wlvacd, o.csv, 6, false), integer(l.ispx), value(l.d1, o.csv, 3, true),
               value(l.d2, o.csv, 3, true), value(l.d3, o.csv, 3, true),
               text_of(p.data() + FullLineArea::kTag, 4, !o.csv), value(l.loggf, o.csv, 3, false),
               value(l.spcode, o.csv, 2, false), value(l.enlo, o.csv, 3, false),
               value(l.gf, o.csv, 4, true)});
        return true;
      });
}

void dump_header(const std::string& path, const DumpOptions& o) {
  TableWriter t(stdout, {{"record", 6}, {"field", 14, true}, {"value", 0, true}}, o.csv);
  read_sequential_file(
      path, FileKind::kHeader, {RunHeader::kReadSize, RunHeader::kWrittenSize}, [&] { t.header(); },
      [&](std::uint64_t n, const std::vector<unsigned char>& p) {
        if (n > o.limit) return false;
        const std::string r = integer(static_cast<std::int64_t>(n));
        const unsigned char* b = p.data();
        const auto row = [&](const char* field, const std::string& v) { t.row({r, field, v}); };
        const auto i32 = [&](const char* field, std::size_t at) { row(field, integer(load_i32(b + at))); };
        const auto f32 = [&](const char* field, std::size_t at) { row(field, shortest(load_f32(b + at))); };
        const auto f64 = [&](const char* field, std::size_t at) { row(field, shortest(load_f64(b + at))); };
        row("payload_bytes", integer(static_cast<std::int64_t>(p.size())));
        row("form", p.size() == RunHeader::kWrittenSize ? "written" : "read");
        i32("NLINES", RunHeader::kNlines);
        i32("LENGTH", RunHeader::kLength);
        i32("IFVAC", RunHeader::kIfvac);
        i32("IFNLTE", RunHeader::kIfnlte);
        i32("N19", RunHeader::kN19);
        f32("TURBV", RunHeader::kTurbv);
        std::size_t nonzero = 0, nan = 0;
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        constexpr std::size_t kDeckjCount = RunHeader::kDeckjSize / 4;
        for (std::size_t i = 0; i < kDeckjCount; ++i) {
          const float v = load_f32(b + RunHeader::kDeckj + 4 * i);
          if (std::isnan(v)) {
            ++nan;
            continue;
          }
          nonzero += v != 0.0f ? 1 : 0;
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        row("DECKJ_count", integer(kDeckjCount));
        row("DECKJ_nonzero", integer(static_cast<std::int64_t>(nonzero)));
        if (nan > 0) row("DECKJ_nan", integer(static_cast<std::int64_t>(nan)));
        if (nan < kDeckjCount) {
          row("DECKJ_min", shortest(lo));
          row("DECKJ_max", shortest(hi));
        }
        i32("IFPRED", RunHeader::kIfpred);
        f64("WLBEG", RunHeader::kWlbeg);
        f64("WLEND", RunHeader::kWlend);
        f64("RESOLU", RunHeader::kResolu);
        f64("RATIO", RunHeader::kRatio);
        f64("RATIOLG", RunHeader::kRatiolg);
        f32("CUTOFF", RunHeader::kCutoff);
        i32("LINOUT", RunHeader::kLinout);
        if (p.size() == RunHeader::kWrittenSize) {
          i32("NDELET", RunHeader::kNdelet);
          i32("NELDLT", RunHeader::kNeldlt);
        }
        return true;
      });
}

// The kind a file of the default name fort.11, fort.12, fort.14 or fort.93 has.
std::optional<FileKind> kind_by_name(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (name == "fort.11") return FileKind::kList;
  if (name == "fort.12") return FileKind::kCompact;
  if (name == "fort.14") return FileKind::kFull;
  if (name == "fort.93") return FileKind::kHeader;
  return std::nullopt;
}

FileKind parse_kind(const std::string& text) {
  for (const FileKind k : {FileKind::kList, FileKind::kCompact, FileKind::kFull, FileKind::kHeader}) {
    if (text == kind_name(k)) return k;
  }
  throw UsageError("option --kind: '" + text + "' is none of list, compact, full, header");
}

void run_dump(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"kind", true}, {"csv", false}, {"limit", true}});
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
    if (n < 0) throw UsageError("option --limit: must not be negative");
    o.limit = static_cast<std::uint64_t>(n);
  }
  std::optional<FileKind> kind;
  if (const auto v = args.value("kind")) kind = parse_kind(*v);
  if (file_size(path) == 0) {
    if (!kind) kind = kind_by_name(path);
    // Standard output keeps only what a table or CSV reader expects: the header row.
    std::fprintf(stderr, "linex-util dump: note: %s is empty, no records%s\n", path.c_str(),
                 kind ? "" : " (--kind K prints the column names of kind K)");
    if (!kind) return;
  }
  if (!kind) kind = guess_kind(path);
  switch (*kind) {
    case FileKind::kList: dump_list(path, o); break;
    case FileKind::kCompact: dump_compact(path, o); break;
    case FileKind::kFull: dump_full(path, o); break;
    case FileKind::kHeader: dump_header(path, o); break;
  }
}

}  // namespace

const Command kDumpCommand = {"dump", "print the records of a line list, line file or run header", kHelp,
                              run_dump};

}  // namespace linex::util
