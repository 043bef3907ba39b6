// linex-util pack: a CSV line list to a packed line list (fort.11).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "files/line_records.h"
#include "linex-util/command_line.h"
#include "linex-util/commands.h"
#include "linex-util/csv_reader.h"
#include "linex-util/errors.h"
#include "linex-util/number_text.h"
#include "linex-util/output_file.h"
#include "linex-util/species.h"
#include "linex-util/value_index.h"

namespace linex::util {

namespace {

// Also stored in kPackCommand, so the command table and the help option show the same text.
constexpr const char* kHelp =
    "usage: linex-util pack IN.csv OUT\n"
    "\n"
    "Packs a CSV line list into a packed line list (16-byte records sorted by wavelength), the\n"
    "file linex reads as fort.11. OUT is replaced only when the whole input is valid.\n"
    "\n"
    "The first line names the columns, in any order:\n"
    "  wavelength_nm   vacuum wavelength in nm\n"
    "  species         element.stage code: 26.00 = Fe I, 26.01 = Fe II, 1.00 = H I\n"
    "  loggf           log10 of the oscillator strength gf\n"
    "  elo_cm1         lower-level energy in cm^-1 (0 = ground state)\n"
    "  damp1, damp2, damp3\n"
    "                  damping values in s^-1 (0 = none)\n"
    "  select          optional: 1 (default) marks the line for conversion, 0 leaves it out\n"
    "Columns record, gf and ispx, which 'linex-util dump --csv' writes, are ignored, so a dump\n"
    "of a packed list packs back to the same records.\n"
    "\n"
    "Each value becomes the index of the nearest entry of the packed format's value table (one\n"
    "step is a factor of about 1.0023; the table spans about 4.14e-17 to 2.43e16) and the\n"
    "wavelength the nearest step of its scale (about 5e-7 relative). Lines with equal\n"
    "wavelength keep their input order.\n";

// The values index both kFieldNames and LineParser's columns_, and kFieldCount sizes both arrays;
// a new field goes before it.
enum Field { kWavelength, kSpecies, kLoggf, kEnergy, kDamp1, kDamp2, kDamp3, kSelect, kFieldCount };

// Must stay in the order of Field, because the constructor turns a name's position here into the
// field: "loggf" at position 2 is kLoggf.
constexpr std::array<const char*, kFieldCount> kFieldNames = {
    "wavelength_nm", "species", "loggf", "elo_cm1", "damp1", "damp2", "damp3", "select"};
// These columns are accepted but never read. They still count towards the width that each row must
// have.
constexpr std::array<const char*, 3> kIgnoredNames = {"record", "gf", "ispx"};

// Keeps the selection beside the record so that run_pack can count selected lines without decoding
// ispc.
struct PackedEntry {
  PackedLine line;
  bool selected = true;
};

// Resolves the header once into column positions, then turns each row into a packed entry. Any
// problem is thrown as a DataError naming the file and line, so the first bad row ends the run.
class LineParser {
 public:
  LineParser(std::string path, const CsvLine& header) : path_(std::move(path)) {
    // Position 0 is a real column, so the zero-initialised array cannot stand for "not seen yet".
    columns_.fill(kAbsent);
    width_ = header.fields.size();
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
      const std::string& name = header.fields[i];
      const auto known = std::find_if(kFieldNames.begin(), kFieldNames.end(),
                                      [&](const char* n) { return name == n; });
      if (known != kFieldNames.end()) {
        const auto f = static_cast<std::size_t>(known - kFieldNames.begin());
        // The header "species,loggf,species" fails at its third name, because columns_[kSpecies]
        // already holds 0. Ignored columns may repeat.
        if (columns_[f] != kAbsent) fail(header.number, name, "column named twice");
        columns_[f] = i;
        continue;
      }
      const bool ignored = std::any_of(kIgnoredNames.begin(), kIgnoredNames.end(),
                                       [&](const char* n) { return name == n; });
      if (!ignored) {
        fail(header.number, name,
             "unknown column (expected wavelength_nm, species, loggf, elo_cm1, damp1, damp2, "
             "damp3 and optionally select)");
      }
    }
    // Checked only after the whole header is read, as columns may come in any order. Only select
    // may be missing.
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      if (columns_[f] == kAbsent && f != kSelect) fail(header.number, kFieldNames[f], "missing column");
    }
  }

  PackedEntry parse(const CsvLine& row) const {
    // This comes first because text() indexes the row without a check; equal widths make every
    // position found in the header valid for the row.
    if (row.fields.size() != width_) {
      throw DataError(where(row.number) + std::to_string(row.fields.size()) +
                      " fields, but the header names " + std::to_string(width_) + " columns");
    }
    PackedEntry e;
    const double wavelength = number(row, kWavelength);
    const std::optional<std::int32_t> iwl = nearest_iwl(wavelength);
    if (!iwl) fail(row.number, kFieldNames[kWavelength], "wavelength must be positive, got " + text(row, kWavelength));
    e.line.iwl = *iwl;

    const std::string& code = text(row, kSpecies);
    const std::optional<Species> species = parse_species_code(code);
    if (!species) fail(row.number, kFieldNames[kSpecies], "'" + code + "' is not a species code such as 26.01");
    // Two different failures are told apart: text that is not a species code, and a well-formed
    // code for which the packed format has no row.
    const std::optional<std::int32_t> k = species_row(*species);
    if (!k) fail(row.number, kFieldNames[kSpecies], "unknown species " + code + " (the packed format has no code for it)");

    const double loggf = number(row, kLoggf);
    // Looked up by the logarithm as given, without forming gf; the limits in the message are
    // converted to log10 to match the column.
    const std::optional<std::uint16_t> ixgf = nearest_tablog_index_for_log10(loggf);
    if (!ixgf) {
      fail(row.number, kFieldNames[kLoggf],
           "log gf " + text(row, kLoggf) + " is outside the table's range " +
               fixed(std::log10(tablog_low_limit()), 4) + " .. " + fixed(std::log10(tablog_high_limit()), 4));
    }
    e.line.ixgf = *ixgf;
    e.line.ixen = table_index(row, kEnergy);
    e.line.ixd1 = table_index(row, kDamp1);
    e.line.ixd2 = table_index(row, kDamp2);
    e.line.ixd3 = table_index(row, kDamp3);

    // Without the column, the default of PackedEntry stands and the line is selected.
    if (columns_[kSelect] != kAbsent) {
      const std::string& s = text(row, kSelect);
      // Compared as text, not as a number, so "1.0" is refused.
      if (s != "0" && s != "1") fail(row.number, kFieldNames[kSelect], "must be 0 or 1, got '" + s + "'");
      e.selected = s == "1";
    }
    // -10k selects the species for conversion, +10k leaves the line out.
    const std::int32_t code_value = 10 * *k;
    // Row 5 becomes -50 when selected and 50 when not. The 16-bit field holds this for rows up to
    // 3276.
    e.line.ispc = static_cast<std::int16_t>(e.selected ? -code_value : code_value);
    return e;
  }

 private:
  static constexpr std::size_t kAbsent = SIZE_MAX;

  std::string where(std::size_t line) const { return path_ + ":" + std::to_string(line) + ": "; }

  // Never returns, which is why callers may dereference an optional right after checking it.
  [[noreturn]] void fail(std::size_t line, const std::string& column, const std::string& problem) const {
    throw DataError(where(line) + "column " + column + ": " + problem);
  }

  // Needs a field whose column is present and a row of checked width. For kSelect the caller must
  // test for kAbsent first.
  const std::string& text(const CsvLine& row, Field f) const { return row.fields[columns_[f]]; }

  double number(const CsvLine& row, Field f) const {
    const std::optional<double> v = parse_decimal(text(row, f));
    if (!v) fail(row.number, kFieldNames[f], "malformed number '" + text(row, f) + "'");
    return *v;
  }

  std::uint16_t table_index(const CsvLine& row, Field f) const {
    const double v = number(row, f);
    // Tested before the lookup so that a negative value gets its own message instead of the one
    // about the table's range.
    if (v < 0.0) fail(row.number, kFieldNames[f], "negative value " + text(row, f));
    const std::optional<std::uint16_t> ix = nearest_tablog_index(v);
    if (!ix) {
      fail(row.number, kFieldNames[f],
           "value " + text(row, f) + " is outside the table's range " + scientific(tablog_low_limit(), 3) +
               " .. " + scientific(tablog_high_limit(), 3) + " (or 0)");
    }
    return *ix;
  }

  std::string path_;
  // For each Field, the position of its column in a row, or kAbsent.
  std::array<std::size_t, kFieldCount> columns_{};
  std::size_t width_ = 0;
};

// The whole input is parsed and sorted in memory before the output is opened, so a bad row throws
// while OUT is still untouched.
void run_pack(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 2, "IN.csv OUT");
  const std::string& in_path = args.positionals[0];
  const std::string& out_path = args.positionals[1];

  const std::vector<CsvLine> lines = read_csv(in_path);
  // Also protects lines.front() and the size() - 1 below, which would wrap around for an empty
  // list. A header with no rows passes and gives an empty output.
  if (lines.empty()) throw DataError(in_path + ": no header line naming the columns");
  const LineParser parser(in_path, lines.front());
  std::vector<PackedEntry> entries;
  entries.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) entries.push_back(parser.parse(lines[i]));
  // Must be stable: different wavelengths can round to the same IWL, and such lines have to keep
  // their input order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PackedEntry& a, const PackedEntry& b) { return a.line.iwl < b.line.iwl; });

  OutputFile out(out_path);
  std::size_t selected = 0;
  for (const PackedEntry& e : entries) {
    unsigned char record[PackedLine::kSize];
    e.line.encode(record);
    out.write(record, sizeof record);
    selected += e.selected ? 1 : 0;
  }
  // Comes before the report, so success is printed only after commit() has returned.
  out.commit();
  // An empty list has no front() or back() to take the range from.
  if (entries.empty()) {
    std::printf("packed 0 lines into %s\n", out_path.c_str());
    return;
  }
  // The range is computed back from the stored IWL values, so it shows the wavelengths as packed,
  // which can differ slightly from those in the CSV.
  std::printf("packed %zu lines (%zu selected for conversion) into %s: %s .. %s nm (vacuum)\n",
              entries.size(), selected, out_path.c_str(),
              fixed(wavelength_of_iwl(entries.front().line.iwl), 4).c_str(),
              fixed(wavelength_of_iwl(entries.back().line.iwl), 4).c_str());
}

}  // namespace

const Command kPackCommand = {"pack", "pack a CSV line list into a packed line list (fort.11)", kHelp,
                              run_pack};

}  // namespace linex::util
