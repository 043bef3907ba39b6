// linex-util init: a fresh run directory (header, empty line files).
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

#include "format/line_file_shape.h"
#include "format/run_header.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/commands/window_options.h"
#include "linex-util/common/errors.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/fresh_header.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/replaced_file.h"
#include "linex-util/run_files/run_files.h"
#include "linex-util/run_files/sequential_writer.h"
#include "system/posix_io.h"
#include "system/run_lock.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util init DIR --wlbeg NM --wlend NM --resolution R [--vacuum] [--nlines N] [--force]\n"
    "\n"
    "Makes DIR a run directory: writes the run header DIR/fort.93 and empty line files DIR/fort.12\n"
    "and DIR/fort.14. DIR is created when missing. The packed line list DIR/fort.11 comes from\n"
    "'linex-util pack'.\n"
    "\n"
    "  --wlbeg NM        start of the run's wavelength window WLBEG in nm (> 0)\n"
    "  --wlend NM        end of the window WLEND in nm (> WLBEG); linex takes the lines from\n"
    "                    1 nm below WLBEG to 1 nm above WLEND\n"
    "  --resolution R    resolving power RESOLU of the output wavelength grid (> 0): one grid\n"
    "                    step is a factor RATIO = 1 + 1/R in wavelength, RATIOLG = ln(1 + 1/R)\n"
    "  --vacuum          the run works in vacuum wavelengths (header flag IFVAC = 1); default:\n"
    "                    air wavelengths (IFVAC = 0)\n"
    "  --nlines N        initial line count NLINES (default 0): the number of lines the line\n"
    "                    files already hold, which each linex run adds its lines to\n"
    "  --force           overwrite fort.93, fort.12 and fort.14 when they exist (not while a run\n"
    "                    of linex works on them: init takes the run lock); says how many records\n"
    "                    of the line files it discarded; never one that is a symbolic link (it\n"
    "                    may be another run's)\n"
    "\n"
    "Every other header field is zero, among them the block DECKJ that other steps of the\n"
    "pipeline use. The header is written as linex writes it (the 'written' form, a payload of\n"
    "2856 bytes that ends with the two counters NDELET and NELDLT, both 0).\n";

// Adds init's own options to the shared window options. parse_args refuses names that are not in
// this list, so each option that run_init reads must come from one of the two.
std::vector<OptionDef> init_options() {
  std::vector<OptionDef> options = window_option_defs();
  options.insert(options.end(), {{"nlines", true}, {"force", false}});
  return options;
}

// DataError when one of the run files `paths` may not be replaced: without --force, any that
// exists (the first that does); with or without it, any that is a symbolic link.
void require_replaceable(std::initializer_list<std::string> paths, bool force) {
  if (!force) {
    for (const std::string& p : paths) {
      if (path_exists(p)) throw DataError(p + " exists; use --force to overwrite it");
    }
  }
  // A link in a file's place may lead to another run's file, which this directory does not own:
  // its run would be counted as discarded here, and its directory left unlike what it holds.
  for (const std::string& p : paths) {
    if (const std::optional<std::string> link = symbolic_link_words(p)) {
      throw DataError(*link + ": init --force replaces only a run directory's own files; remove the link first");
    }
  }
}

void run_init(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, init_options());
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = args.positionals[0];
  const WavelengthRange range = parse_wavelength_range(args);
  const double resolution = parse_resolution(args.required("resolution"));
  long long nlines = 0;
  if (const auto v = args.value("nlines")) nlines = parse_integer_option("nlines", *v);
  check_wavelength_range(range);
  check_resolution(resolution);
  if (nlines < 0 || nlines > INT32_MAX) {
    throw UsageError("option --nlines: must be between 0 and 2147483647");
  }

  const std::string header_path = dir + "/fort.93";
  const std::string compact_path = dir + "/fort.12";
  const std::string full_path = dir + "/fort.14";
  require_replaceable({header_path, compact_path, full_path}, args.flag("force"));
  // The files about to be replaced, locked as a run locks them until they are: a run working on
  // them would go on writing into files that are gone.
  const ReplacedFile old_header(header_path);
  const ReplacedFile old_compact(compact_path, kCompactLayout);
  const ReplacedFile old_full(full_path, kFullLayout);
  make_directories(dir);

  const RunHeader header =
      fresh_header(range.wlbeg, range.wlend, resolution, args.flag("vacuum"), static_cast<std::int32_t>(nlines));

  // All three are complete on disk before the first replaces anything.
  OutputFile header_file(header_path);
  write_sequential_record(header_file, header.bytes(), RunHeader::kWrittenSize);
  OutputFile compact_file(compact_path);
  OutputFile full_file(full_path);
  header_file.finish();
  compact_file.finish();
  full_file.finish();
  header_file.publish();
  compact_file.publish();
  full_file.publish();
  for (const auto* f : {&old_compact, &old_full}) {
    if (const std::string what = f->discarded(); !what.empty()) std::printf("discarded %s\n", what.c_str());
  }
  std::printf("initialised %s: window %s..%s nm in %s, resolution %s\n", dir.c_str(),
              args.required("wlbeg").c_str(), args.required("wlend").c_str(),
              args.flag("vacuum") ? "vacuum" : "air", args.required("resolution").c_str());
}

}  // namespace

// Declared extern in commands.h, which lets the command table in main.cpp refer to it; main calls
// run_init through the last member.
const Command kInitCommand = {"init", "make a run directory: header fort.93, empty fort.12 and fort.14",
                              kHelp, run_init};

}  // namespace linex::util
