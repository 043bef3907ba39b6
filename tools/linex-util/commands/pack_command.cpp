// linex-util pack: line lists (pack's own CSV, VALD3 extracts, NIST ASD tables, MOOG and
// Turbospectrum line lists) to one packed line list (fort.11).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/pack/input_merge.h"
#include "linex-util/pack/line_collector.h"
#include "linex-util/pack/pack_summary.h"
#include "linex-util/readers/csv_line_reader.h"
#include "linex-util/readers/input_kind.h"
#include "linex-util/readers/line_source.h"
#include "linex-util/readers/moog_reader.h"
#include "linex-util/readers/nist_reader.h"
#include "linex-util/pack/parallel_csv_reader.h"
#include "linex-util/readers/species_codes.h"
#include "linex-util/readers/turbospectrum_reader.h"
#include "linex-util/readers/vald_reader.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/output_guard.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util pack IN... OUT [--format csv|vald|nist|moog|turbospectrum] [--air]\n"
    "                       [--vacuum] [--species Z.ss] [--species-convention hundredths|tenths]\n"
    "                       [--keep-duplicates] [--keep-multiplet-totals] [--force] [--allow-empty]\n"
    "\n"
    "Packs line lists into one packed line list (16-byte records sorted by vacuum wavelength),\n"
    "the file linex reads as fort.11. The last argument is the output; '-' as an input reads\n"
    "standard input. Lines of equal wavelength keep the order of the inputs and of their lines.\n"
    "OUT is replaced only when every input is valid; bad input is named by file, line and column.\n"
    "\n"
    "Each input's kind is recognised from its content (--format sets it for all of them). Inputs\n"
    "are text (a binary file is refused with what it looks like; a line may hold at most 1 MiB),\n"
    "with Unix or Windows line ends, and may be gzip-compressed (recognised by its bytes):\n"
    "  VALD3 extracts, stellar or all, short or long layout: units and medium from the column\n"
    "    labels; air wavelengths from 200 nm of vacuum wavelength on, by VALD's refractive index\n"
    "    of air (a value listed between 199.9352 and 200 nm is read as the levels, then the\n"
    "    extract's order tell, else as vacuum); a positive Waals value (ABO sigma.alpha) becomes\n"
    "    gamma6 per hydrogen atom at 10,000 K; the placeholder damping of H I lines becomes none.\n"
    "    An extract cut short on its way (fewer lines than its first line announces, or none, and\n"
    "    no closing sections) is refused.\n"
    "  NIST ASD line tables (tab-delimited or CSV): observed wavelength, else Ritz (where a row\n"
    "    gives both with uncertainties, the more precise); air from 200 to 2000 nm of vacuum\n"
    "    wavelength; log_gf, else gf from Aki and g_k; element and sp_num name the spectrum,\n"
    "    --species Z.ss names it for a table of one spectrum. A row without J (J_i, J_k) that\n"
    "    stands for a whole multiplet is left out where the table holds its components\n"
    "    (--keep-multiplet-totals packs such rows too).\n"
    "  MOOG line lists: a title line, then wavelength (A), species (26.1 = Fe II), excitation\n"
    "    potential (eV), log gf and optionally van der Waals damping, D0 and equivalent width,\n"
    "    in fixed columns of ten characters or separated by blanks.\n"
    "  Turbospectrum line lists: blocks of one species ('  26.000   '  1  N, then 'Fe I ') of\n"
    "    N lines: wavelength (A), excitation potential (eV), log gf, van der Waals damping,\n"
    "    upper-level g, radiative gamma (s^-1), then optional quoted fields.\n"
    "  MOOG and Turbospectrum lists are in air above 200 nm, or with --vacuum in vacuum; their\n"
    "  van der Waals damping is log gamma6 (negative), the ABO pair (above 20) or a factor to\n"
    "  Unsold's approximation (packed as none); molecules are left out.\n"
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
    "  Columns record, gf and ispx, which 'linex-util dump --csv' writes, are ignored, so a dump\n"
    "  of a packed list packs back to the same records.\n"
    "Options given for an input that says these itself, or does not use them, are noted as not\n"
    "used.\n"
    "\n"
    "Lines the packed format has no place for are left out and counted in the summary:\n"
    "molecules, species without a place in the species table, lines without a wavelength, log gf\n"
    "or lower-level energy. Energies in eV convert with 1 eV = 8065.543937 cm^-1. A wavelength\n"
    "outside 1 nm .. 1e7 nm (vacuum) is refused.\n"
    "\n"
    "Inputs are in priority order: a line of a later input with the same species, a lower energy\n"
    "within packing precision (the same or a neighbouring entry of the value table, or within\n"
    "1 cm^-1) and an IWL at most 1 away from a line of an earlier input is a duplicate, left out\n"
    "and counted (lines within one input are never merged).\n"
    "  --keep-duplicates  keep them all\n"
    "\n"
    "Each value becomes the index of the nearest entry of the packed format's value table (one\n"
    "step is a factor of about 1.0023; the table spans about 4.14e-17 to 2.43e16) and the\n"
    "wavelength the nearest step of its scale (about 5e-7 relative); the summary gives the\n"
    "largest change this made to each quantity.\n"
    "\n"
    "Pack never destroys what it was given. Refused with exit status 2, before anything is read\n"
    "or written: an OUT that is one of the inputs (the same file), and an existing OUT that is\n"
    "not a packed line list (text, a size that is not a multiple of 16, another kind of file),\n"
    "unless\n"
    "  --force            replace such an OUT all the same\n"
    "When every line is left out, OUT is left as it was and the exit status is 1, unless\n"
    "  --allow-empty      write the empty list\n";

struct PackOptions {
  std::optional<InputKind> format;
  CsvOptions csv;
  NistOptions nist;
  MoogOptions moog;
  TurbospectrumOptions turbospectrum;
  bool species_convention = false;  // given
};

const char* kind_label(InputKind kind) {
  switch (kind) {
    case InputKind::kVald:
      return "VALD extract";
    case InputKind::kNist:
      return "NIST ASD table";
    case InputKind::kMoog:
      return "MOOG line list";
    case InputKind::kTurbospectrum:
      return "Turbospectrum line list";
    case InputKind::kCsv:
      break;
  }
  return "CSV";
}

// Notes for the options an input does not use: its own content says what they would, or they
// are for other kinds.
void note_unused_options(InputKind kind, const PackOptions& options, LineCollector& collector) {
  using enum InputKind;
  const bool moog_or_turbospectrum = kind == kMoog || kind == kTurbospectrum;
  const bool vacuum = options.moog.vacuum;
  const struct {
    bool applies;
    const char* note;
  } notes[] = {
      {options.csv.air && kind == kVald, "--air not used: the extract's column labels say whether it is in air or vacuum"},
      {options.csv.air && kind == kNist, "--air not used: the table's column names say whether it is in air or vacuum"},
      {options.csv.air && moog_or_turbospectrum, "--air not used: the list is in air (above 200 nm) unless --vacuum"},
      {vacuum && kind == kVald, "--vacuum not used: the extract's column labels say whether it is in air or vacuum"},
      {vacuum && kind == kNist, "--vacuum not used: the table's column names say whether it is in air or vacuum"},
      {vacuum && kind == kCsv, "--vacuum not used: pack's CSV is in vacuum unless --air"},
      {options.nist.species && kind == kVald, "--species not used: the extract names the species of each line"},
      {options.nist.species && (kind == kCsv || moog_or_turbospectrum), "--species not used: the list names the species of each line"},
      {options.nist.keep_multiplet_totals && kind != kNist, "--keep-multiplet-totals not used: only NIST tables hold rows for whole multiplets"},
      {options.species_convention && kind != kCsv, "--species-convention not used: it is for the species column of pack's CSV"},
  };
  for (const auto& n : notes) {
    if (n.applies) collector.note(n.note);
  }
}

void read_input(const std::string& path, const PackOptions& options, LineCollector& collector) {
  LineSource source(path);
  const InputKind kind = options.format ? *options.format : recognise_input(source.head());
  collector.begin_input(source.name(), kind_label(kind));
  note_unused_options(kind, options, collector);
  switch (kind) {
    case InputKind::kVald:
      read_vald_lines(source, collector);
      break;
    case InputKind::kNist:
      read_nist_lines(source, options.nist, collector);
      break;
    case InputKind::kMoog:
      read_moog_lines(source, options.moog, collector);
      break;
    case InputKind::kTurbospectrum:
      read_turbospectrum_lines(source, options.turbospectrum, collector);
      break;
    case InputKind::kCsv:
      read_csv_file(source, path, options.csv, collector);
      break;
  }
}

// Refuses (exit status 2, before anything is read or written) an output that is one of the
// inputs, and without --force one that is not a packed line list.
void guard_output(const std::vector<std::string>& inputs, const std::string& out_path, bool force) {
  if (const std::optional<std::string> in = input_named_as(out_path, inputs)) {
    throw UsageError("the output " + out_path + " is the input " + *in +
                     " (the same file): pack never writes over an input; name another output");
  }
  if (const std::optional<ReplacementProblem> replaced = replacement_problem(out_path)) {
    if (!replaced->replaceable) throw UsageError("the output " + out_path + " " + replaced->problem + ": name a file");
    if (!force) {
      throw UsageError("the output " + out_path + " " + replaced->problem +
                       ": pack would replace it (did you forget to name the output?); --force replaces it");
    }
  }
}

// Merges the inputs' sorted lines into the packed list `out_path`, counting in `tally` what it
// wrote and the duplicates each input lost. True when the list went to (or replaced) the file of
// standard output.
bool write_packed_list(const std::string& out_path, const std::vector<const PackedLineStore*>& stores,
                       bool keep_duplicates, PackTally& tally) {
  OutputFile out(OutputFile::NamedByUser{out_path});
  std::vector<unsigned char> bytes;
  const std::vector<std::size_t> duplicates =
      merge_inputs(stores, keep_duplicates, [&](const PackedLine* block, std::size_t count) {
        if (bytes.size() < count * PackedLine::kSize) bytes.resize(count * PackedLine::kSize);
        for (std::size_t i = 0; i < count; ++i) {
          block[i].encode(bytes.data() + i * PackedLine::kSize);
          if (block[i].selected()) ++tally.selected;
        }
        out.write(bytes.data(), count * PackedLine::kSize);
        if (tally.packed == 0 && count > 0) tally.first_nm = vacuum_nm_of_iwl(block[0].iwl);
        if (count > 0) tally.last_nm = vacuum_nm_of_iwl(block[count - 1].iwl);
        tally.packed += count;
      });
  for (std::size_t i = 0; i < duplicates.size(); ++i) tally.inputs[i].duplicates = duplicates[i];
  out.commit();
  return out.standard_output();
}

// The readers' options from the command line.
PackOptions pack_options(const ParsedArgs& args) {
  PackOptions options;
  if (const auto f = args.value("format")) {
    options.format = input_kind_named(*f);
    if (!options.format) throw UsageError("option --format: '" + *f + "' is none of csv, vald, nist, moog, turbospectrum");
  }
  options.csv.air = args.flag("air");
  options.moog.vacuum = options.turbospectrum.vacuum = args.flag("vacuum");
  options.nist.keep_multiplet_totals = args.flag("keep-multiplet-totals");
  if (const auto c = args.value("species-convention")) {
    const std::optional<SpeciesConvention> convention = species_convention_named(*c);
    if (!convention) throw UsageError("option --species-convention: '" + *c + "' is none of hundredths, tenths");
    options.csv.species_convention = *convention;
    options.species_convention = true;
  }
  if (const auto s = args.value("species")) {
    options.nist.species = parse_species_code(*s);
    if (!options.nist.species || !species_row(*options.nist.species)) {
      throw UsageError("option --species: '" + *s + "' is no species code with a place in the species table, such "
                       "as 26.01 for Fe II");
    }
  }
  return options;
}

void run_pack(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"format", true, '\0'},
                                           {"air", false, '\0'},
                                           {"species", true, '\0'},
                                           {"force", false, '\0'},
                                           {"allow-empty", false, '\0'},
                                           {"keep-duplicates", false, '\0'},
                                           {"keep-multiplet-totals", false, '\0'},
                                           {"vacuum", false, '\0'},
                                           {"species-convention", true, '\0'}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  const char* const kWhat = "IN... OUT";
  if (args.positionals.size() < 2) throw UsageError(std::string("missing argument: expected ") + kWhat);
  const PackOptions options = pack_options(args);
  const std::vector<std::string> inputs(args.positionals.begin(), args.positionals.end() - 1);
  const std::string& out_path = args.positionals.back();
  if (out_path == "-") throw UsageError("the output must be a file, not standard output");
  if (std::count(inputs.begin(), inputs.end(), "-") > 1) throw UsageError("standard input ('-') given twice");
  guard_output(inputs, out_path, args.flag("force"));

  LineCollector collector;
  for (const std::string& in : inputs) read_input(in, options, collector);

  PackTally& tally = collector.tally();
  std::vector<const PackedLineStore*> stores;
  std::size_t lines = 0;
  for (PackedLineStore& store : collector.stores()) {
    store.sort();
    stores.push_back(&store);
    lines += store.size();
  }
  if (lines == 0 && !args.flag("allow-empty")) {
    std::fputs(render_summary(tally, out_path, false).c_str(), stdout);
    throw DataError(std::string("nothing to pack: ") +
                    (tally.left_out.empty() ? "the inputs hold no line" : "every line was left out") + "; " + out_path +
                    " is left as it was (--allow-empty writes an empty list)");
  }
  const bool into_standard_output = write_packed_list(out_path, stores, args.flag("keep-duplicates"), tally);
  // Never into the list itself.
  std::fputs(render_summary(tally, out_path).c_str(), into_standard_output ? stderr : stdout);
}

}  // namespace

const Command kPackCommand = {"pack",
                              "pack line lists (CSV, VALD3, NIST ASD, MOOG, Turbospectrum) into a packed line list "
                              "(fort.11)",
                              kHelp, run_pack};

}  // namespace linex::util
