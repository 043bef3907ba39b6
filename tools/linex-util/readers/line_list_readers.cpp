/*
 * Holds the two static tables that drive pack's reading, the options and the kinds of list, and
 * the small adapters their function pointers name. An option's `set` writes its value into the
 * shared ReaderOptions; the chosen row's `read` or `rows` then copies the fields its reader uses
 * into that reader's own option struct and passes on the source and sink. The tables are tied
 * together by option names as plain strings, so a renamed option has to change in both, and in
 * csv_rows, which looks one up by name.
 */
#include "linex-util/readers/line_list_readers.h"

#include <algorithm>

#include "linex-util/common/errors.h"
#include "linex-util/readers/csv_line_reader.h"
#include "linex-util/readers/moog_reader.h"
#include "linex-util/readers/nist_reader.h"
#include "linex-util/readers/turbospectrum_reader.h"
#include "linex-util/readers/vald_reader.h"

namespace linex::util {

namespace {

// The flag setters share the signature of ReaderOption::set and ignore the value, which is "" for
// a flag. They only switch a field on: the off state is the default in ReaderOptions.
void set_air(ReaderOptions& o, const std::string&) { o.air = true; }
void set_vacuum(ReaderOptions& o, const std::string&) { o.vacuum = true; }
void set_keep_multiplet_totals(ReaderOptions& o, const std::string&) { o.keep_multiplet_totals = true; }

void set_species_convention(ReaderOptions& o, const std::string& value) {
  // Dereferenced without a test, so `value` has to be one of the option's `choices`, "hundredths"
  // or "tenths", before this is called.
  o.species_convention = *species_convention_named(value);
}

void set_species(ReaderOptions& o, const std::string& value) {
  o.species = parse_species_code(value);
  // Two failures share one message: text that does not parse as a code, and a code that parses but
  // has no row in the species table. The order matters, since `*o.species` may be read only once
  // parsing has succeeded. Testing here reports a bad code as a usage error of the option, before
  // a reader takes the species from the options.
  if (!o.species || !species_row(*o.species)) {
    throw UsageError("option --species: '" + value + "' is no species code with a place in the species table, such "
                     "as 26.01 for Fe II");
  }
}

// Why readers that do not use an option do not.
constexpr const char* kExtractMedium = "the extract's column labels say whether it is in air or vacuum";
constexpr const char* kTableMedium = "the table's column names say whether it is in air or vacuum";
constexpr const char* kAirUnlessVacuum = "the list is in air (above 200 nm) unless --vacuum";
// Like the other reasons, this ends a note of the form "--species not used: the list names the
// species of each line", hence the small first letter and no full stop. The csv, moog and
// turbospectrum rows share it.
constexpr const char* kListNamesSpecies = "the list names the species of each line";
constexpr const char* kOnlyNistTotals = "only NIST tables hold rows for whole multiplets";
constexpr const char* kCsvSpeciesColumn = "it is for the species column of pack's CSV";

// Fills `rows` where the other kinds fill `read`: the returned reader can be handed separate parts
// of the file, so what it needs from the options is copied into it here.
std::unique_ptr<RowReader> csv_rows(LineSource& source, const ReaderOptions& o) {
  CsvOptions csv;
  csv.air = o.air;
  csv.species_convention = o.species_convention;
  // The value alone cannot tell a choice from the default: `--species-convention hundredths`
  // leaves the field at kHundredths, just as giving no option does. `given` holds the names
  // without dashes, so the text here must equal the option's name in reader_options().
  csv.convention_named = std::find(o.given.begin(), o.given.end(), "species-convention") != o.given.end();
  return std::make_unique<CsvReader>(source, csv);
}

// Takes the options only to fit the type of `read`; the vald row accordingly lists all five reader
// options under `unused`.
void read_vald(LineSource& source, const ReaderOptions&, LineSink& sink) { read_vald_lines(source, sink); }

// The two fields copied are the two names in the nist row's `options`. A field passed on here
// without moving its name out of `unused` would still be noted to the user as not used.
void read_nist(LineSource& source, const ReaderOptions& o, LineSink& sink) {
  NistOptions nist;
  nist.species = o.species;
  nist.keep_multiplet_totals = o.keep_multiplet_totals;
  read_nist_lines(source, nist, sink);
}

// Only `vacuum` is passed on: left false, the list is taken to be in air above 200 nm, so --air
// would add nothing and stands under `unused` with that reason.
void read_moog(LineSource& source, const ReaderOptions& o, LineSink& sink) {
  MoogOptions moog;
  moog.vacuum = o.vacuum;
  read_moog_lines(source, moog, sink);
}

// Follows the same air-unless-vacuum rule as read_moog, but through the option struct of its own
// reader.
void read_turbospectrum(LineSource& source, const ReaderOptions& o, LineSink& sink) {
  TurbospectrumOptions turbospectrum;
  turbospectrum.vacuum = o.vacuum;
  read_turbospectrum_lines(source, turbospectrum, sink);
}

}  // namespace

std::span<const ReaderOption> reader_options() {
  // Built on the first call and kept until the program ends, so the returned span stays valid.
  // Within a group the order is that of the usage line: air before vacuum, species before
  // species-convention. An entry with neither `value` nor `choices` is a flag, as air is.
  static const std::vector<ReaderOption> options = {
      {.name = "air", .group = UsageGroup::kMedium, .set = set_air},
      {.name = "vacuum", .group = UsageGroup::kMedium, .set = set_vacuum},
      {.name = "species", .group = UsageGroup::kSpecies, .value = "Z.ss", .set = set_species},
      {.name = "species-convention",
       .group = UsageGroup::kSpecies,
       .choices = {"hundredths", "tenths"},
       .set = set_species_convention},
      {.name = "keep-multiplet-totals", .group = UsageGroup::kKept, .set = set_keep_multiplet_totals, .merge = true},
  };
  return options;
}

// Each row names each of the five reader options exactly once, in `options` or in `unused`: csv
// has two and three, vald none and five. A new option therefore needs an entry in every row, and a
// new row has to account for every option.
std::span<const LineListReader> line_list_readers() {
  // Row order is the order of --format's values and also settles ties in recognition: a line that
  // showed both the VALD and the NIST sign would be taken as VALD. csv can stand first because it
  // has no sign and is reached only when the others fail. moog has only a head sign, so
  // turbospectrum's line sign is tried before it although its row comes later.
  static const std::vector<LineListReader> readers = {
      {.name = "csv",
       .list_name = "CSV",
       .label = "CSV",
       .sign = {.doc = "it shows none of the other kinds' signs"},
       .options = {"air", "species-convention"},
       .unused = {{"vacuum", "pack's CSV is in vacuum unless --air"},
                  {"species", kListNamesSpecies},
                  {"keep-multiplet-totals", kOnlyNistTotals}},
       .help =
      "  pack's own CSV (comma, semicolon or tab; '#' starts a comment), columns in any order and\n"
      "  case:\n"
      "    wavelength_nm | wavelength_a | wavenumber_cm1\n"
      "                    vacuum wavelength in nm or Angstrom (--air: air above 200 nm), or\n"
      "                    vacuum wavenumber in cm^-1\n"
      "    species         element.stage code: 26.00 = Fe I, 26.01 = Fe II, 1.00 = H I; with\n"
      "                    --species-convention tenths the stage in tenths: 26.1 = Fe II\n"
      "    loggf           log10 of the oscillator strength gf\n"
      "    elo_cm1 | elo_ev\n"
      "                    lower-level energy in cm^-1 or eV (0 = ground state)\n"
      "    damp1, damp2, damp3\n"
      "                    optional: radiative gamma (s^-1), Stark gamma4 per electron and van der\n"
      "                    Waals gamma6 per hydrogen atom (s^-1 cm^3, at 10,000 K); 0, an empty\n"
      "                    value or a missing column = none\n"
      "    select          optional: 1 (default) marks the line for conversion, 0 leaves it out\n"
      "    reference       optional: the line's source, kept in OUT.sources\n"
      "  Columns record, gf and ispx, which 'linex-util dump --csv' writes, are ignored, so a dump\n"
      "  of a packed list packs back to the same records.\n",
       .rows = csv_rows,
       .fuzz_options = {"--air"},
       .fuzz_harness = "csv_line_reader"},
      {.name = "vald",
       .list_name = "VALD3",
       .label = "VALD extract",
       .sign = {.line = shows_vald_extract,
                .lines = 4,
                .doc = "one of its first four non-blank lines is VALD's WARNING line, its wavelength-region "
                       "line or a column label line (`WL_air(...)`, `WL_vac(...)`, or one that opens with `Elm Ion` or "
                       "`Spec Ion`)"},
       .unused = {{"air", kExtractMedium},
                  {"vacuum", kExtractMedium},
                  {"species", "the extract names the species of each line"},
                  {"keep-multiplet-totals", kOnlyNistTotals},
                  {"species-convention", kCsvSpeciesColumn}},
       .help =
      "  VALD3 extracts, stellar or all, short or long layout: units and medium from the column\n"
      "    labels; air wavelengths from 200 nm of vacuum wavelength on, by VALD's refractive index\n"
      "    of air (a value listed between 199.9352 and 200 nm may be either: it is read as the\n"
      "    line's levels tell, else as its place in the extract's order tells, else as vacuum); a\n"
      "    positive Waals value (ABO sigma.alpha) becomes gamma6 per hydrogen atom at 10,000 K; the\n"
      "    placeholder damping of H I lines becomes none.\n"
      "    An extract cut short on its way (fewer lines than its first line announces, or none, and\n"
      "    no closing sections) is refused.\n",
       .read = read_vald,
       .fuzz_harness = "vald_reader"},
      {.name = "nist",
       .list_name = "NIST ASD",
       .label = "NIST ASD table",
       .sign = {.line = shows_nist_table,
                .doc = "its first non-blank line names `obs_wl_...` or `ritz_wl_...` columns"},
       .options = {"species", "keep-multiplet-totals"},
       .unused = {{"air", kTableMedium}, {"vacuum", kTableMedium}, {"species-convention", kCsvSpeciesColumn}},
       .help =
      "  NIST ASD line tables (tab-delimited or CSV): observed wavelength, else Ritz (where a row\n"
      "    gives both with uncertainties, the more precise); air from 200 to 2000 nm of vacuum\n"
      "    wavelength; log_gf, else gf from Aki and g_k; element and sp_num name the spectrum,\n"
      "    --species Z.ss names it for a table of one spectrum. A row without J (J_i, J_k) that\n"
      "    stands for a whole multiplet is left out where the table holds its components\n"
      "    (--keep-multiplet-totals packs such rows too).\n",
       .read = read_nist,
       .fuzz_options = {"--species", "26.01"},
       .fuzz_harness = "nist_reader"},
      {.name = "moog",
       .list_name = "MOOG",
       .label = "MOOG line list",
       .sign = {.head = shows_moog_list,
                .doc = "no other sign, and the line after its first (the title) is a transition (four to seven "
                       "numbers), the title naming no wavelength column of pack's CSV"},
       .options = {"vacuum"},
       .unused = {{"air", kAirUnlessVacuum},
                  {"species", kListNamesSpecies},
                  {"keep-multiplet-totals", kOnlyNistTotals},
                  {"species-convention", kCsvSpeciesColumn}},
       .help =
      "  MOOG line lists: a title line, then wavelength (A), species (26.1 = Fe II), excitation\n"
      "    potential (eV), log gf and optionally van der Waals damping, D0 and equivalent width,\n"
      "    in fixed columns of ten characters or separated by blanks.\n",
       .read = read_moog,
       .fuzz_harness = "moog_reader"},
      {.name = "turbospectrum",
       .list_name = "Turbospectrum",
       .label = "Turbospectrum line list",
       .sign = {.line = shows_turbospectrum_list,
                .doc = "its first non-blank line opens a block (`'  26.000  '  1  12`)"},
       .options = {"vacuum"},
       .unused = {{"air", kAirUnlessVacuum},
                  {"species", kListNamesSpecies},
                  {"keep-multiplet-totals", kOnlyNistTotals},
                  {"species-convention", kCsvSpeciesColumn}},
       // Its last lines are about MOOG lists too, which come just before in the help.
       .help =
      "  Turbospectrum line lists: blocks of one species ('  26.000   '  1  N, then 'Fe I ') of\n"
      "    N lines: wavelength (A), excitation potential (eV), log gf, van der Waals damping,\n"
      "    upper-level g, radiative gamma (s^-1), then optional quoted fields.\n"
      "  MOOG and Turbospectrum lists are in air above 200 nm, or with --vacuum in vacuum; their\n"
      "  van der Waals damping is log gamma6 (negative), the ABO pair (above 20) or a factor to\n"
      "  Unsold's approximation (packed as none); molecules are left out.\n",
       .read = read_turbospectrum,
       .fuzz_harness = "turbospectrum_reader"},
  };
  // The vector is never changed after it is built, so references and pointers to its rows, as
  // recognise_input() and line_list_reader_named() return them, stay valid for the rest of the
  // run.
  return readers;
}

const LineListReader* line_list_reader_named(std::string_view name) {
  for (const LineListReader& r : line_list_readers()) {
    // Compares the characters, not the pointers, and exactly: "vald" finds a row, while "VALD" or
    // the list name "VALD3" gives nullptr. Each row needs a `name`, since a null one cannot be
    // compared.
    if (name == r.name) return &r;
  }
  return nullptr;
}

}  // namespace linex::util
