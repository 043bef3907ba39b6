// linex-util plot: a stick spectrum of a full line file as SVG.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "format/iwl_scale.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "format/value_tables.h"
#include "format/window.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/number_text.h"
#include "linex-util/plot/stick_marks.h"
#include "linex-util/plot/svg_plot.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/record_file.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util plot FILE -o OUT.svg [--header HEADER]\n"
    "\n"
    "Draws the lines of a full line file (fort.14) as a stick spectrum: log gf against the\n"
    "wavelength the run wrote. The SVG is self-contained and fills the width of the browser\n"
    "window it is opened in.\n"
    "\n"
    "  -o, --output OUT.svg  where to write the plot\n"
    "  --header HEADER       the run header to take the window from; default: fort.93 beside\n"
    "                        FILE when it exists (with a warning, and no window, when it is not\n"
    "                        a run header); without one no window is marked\n"
    "\n"
    "Reading the plot:\n"
    "  colour    the element, the same in every plot (Fe blue, Ti red, Cr green, Ni orange, ...)\n"
    "  stroke    the ionisation stage: solid I (neutral), dashed II, dotted III, dash-dotted IV,\n"
    "            long dashes V and up\n"
    "  legend    element and stage with the number of lines; with very many species the ones\n"
    "            with the fewest lines are drawn in grey as 'N more species'\n"
    "  shading   the run's window WLBEG..WLEND from the header, and lighter the band linex takes\n"
    "            lines from: 1 nm beyond each end in vacuum wavelengths, so in an air run, drawn\n"
    "            on the air axis, it reaches further below the window than above it (at 500 nm,\n"
    "            about 1.14 and 0.86 nm); dashed lines mark the window's edges\n"
    "  labels    species and wavelength of the strongest lines, above the frame\n"
    "  x axis    in air or in vacuum as the lines are: each record holds both its output\n"
    "            wavelength and its vacuum wavelength, and they are equal only in a vacuum run;\n"
    "            for a file without lines the header's IFVAC tells\n"
    "Up to 20000 lines every line is drawn and names its species, wavelength and log gf when\n"
    "pointed at. Above that the plot is an envelope: in each pixel column only the strongest\n"
    "line of each species, which keeps the file small and fast to show.\n";

struct HeaderInfo {
  PlotWindow window;
  std::int32_t ifvac = 0;
};

// The window of a run header, with the band linex takes lines from: IWLLO..IWLHI on the line
// list's (vacuum) scale, converted to air wavelengths as the run converts its lines when it runs
// in air.
PlotWindow run_window(const RunHeader& h) {
  PlotWindow w{h.wlbeg(), h.wlend()};
  const Window taken = compute_window(h.wlbeg(), h.wlend(), h.ratiolg());
  w.taken_lo_nm = vacuum_nm_of_iwl(taken.iwllo);
  w.taken_hi_nm = vacuum_nm_of_iwl(taken.iwlhi);
  w.air = h.ifvac() == 0;
  if (w.air) {
    w.taken_lo_nm = vacair(w.taken_lo_nm);
    w.taken_hi_nm = vacair(w.taken_hi_nm);
  }
  return w;
}

HeaderInfo read_header(const std::string& path) {
  std::optional<HeaderInfo> info;
  read_sequential_file(path, FileKind::kHeader, {RunHeader::kReadSize, RunHeader::kWrittenSize}, {},
                       [&](std::uint64_t, const std::vector<unsigned char>& p) {
                         const RunHeader h = RunHeader::from_read_form(p.data());
                         info = HeaderInfo{run_window(h), h.ifvac()};
                         return false;
                       });
  if (!info) throw DataError(path + ": not a " + std::string(kind_description(FileKind::kHeader)) + ": empty file");
  const PlotWindow& w = info->window;
  if (!std::isfinite(w.begin_nm) || !std::isfinite(w.end_nm)) {
    throw DataError(path + ": the window WLBEG..WLEND is not finite");
  }
  if (!std::isfinite(w.taken_lo_nm) || !std::isfinite(w.taken_hi_nm)) {
    throw DataError(path + ": the window WLBEG..WLEND lies where no line can be: WLBEG must exceed 1 nm");
  }
  return *info;
}

// The wavelength axis's name: what the lines are (a record's output wavelength equals its vacuum
// wavelength only in a vacuum run), or, without lines, what the header says.
std::string wavelength_label(std::size_t air, std::size_t vacuum, std::optional<std::int32_t> ifvac) {
  constexpr const char* kAir = "wavelength in air (nm)";
  constexpr const char* kVacuum = "wavelength in vacuum (nm)";
  if (air > 0 && vacuum > 0) {
    return "wavelength (nm): " + counted(air, "line") + " in air, " + std::to_string(vacuum) + " in vacuum";
  }
  if (air > 0) return kAir;
  if (vacuum > 0) return kVacuum;
  if (!ifvac) return "wavelength (nm)";
  return *ifvac != 0 ? kVacuum : kAir;
}

std::string beside(const std::string& file, const std::string& name) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

void run_plot(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"output", true, 'o'}, {"header", true}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "FILE");
  const std::string& path = args.positionals[0];
  const std::string out_path = args.required("output");

  PlotInput input;
  std::size_t records = 0;
  std::size_t air = 0;     // lines whose output wavelength differs from the vacuum one
  std::size_t vacuum = 0;  // lines whose output wavelength is the vacuum one
  read_sequential_file(path, FileKind::kFull, {FullLineArea::kSize}, {},
                       [&](std::uint64_t, const std::vector<unsigned char>& p) {
                         const FullLineArea::Line l = FullLineArea::decode(p.data());
                         ++records;
                         const auto loggf = static_cast<double>(l.loggf);
                         if (!std::isfinite(loggf) || !std::isfinite(l.wlout)) {
                           ++input.lines_not_drawn;
                         } else {
                           input.lines.push_back({l.wlout, loggf, l.ispx});
                           ++(l.wlout == l.wlvacd ? vacuum : air);
                         }
                         return true;
                       });

  std::optional<HeaderInfo> header;
  if (const auto h = args.value("header")) {
    header = read_header(*h);
  } else if (const std::string default_header = beside(path, "fort.93"); path_exists(default_header)) {
    try {
      header = read_header(default_header);
    } catch (const DataError& e) {
      std::fprintf(stderr, "linex-util plot: warning: %s; the window is not marked\n", e.what());
    }
  }
  if (header) input.window = header->window;
  if (input.lines.empty() && !input.window) {
    throw DataError(path + ": no lines to plot and no run header to take a window from");
  }

  const std::string name = path.substr(path.find_last_of('/') + 1);
  input.title = "log gf of the " + counted(records, "line") + " in " + name;
  if (air > 0 && vacuum > 0) {
    std::fprintf(stderr, "linex-util plot: warning: %s mixes runs in air (%s) and in vacuum (%s)\n", path.c_str(),
                 counted(air, "line").c_str(), counted(vacuum, "line").c_str());
  }
  input.wavelength_label = wavelength_label(air, vacuum, header ? std::optional<std::int32_t>(header->ifvac) : std::nullopt);
  OutputFile out(out_path);
  out.write(render_stick_plot(input));
  out.commit();
  std::printf("wrote %s: %s%s%s\n", out_path.c_str(), draws_envelope(input.lines.size()) ? "envelope of " : "",
              counted(input.lines.size(), "line").c_str(), input.window ? ", run window marked" : "");
}

}  // namespace

const Command kPlotCommand = {"plot", "draw a full line file (fort.14) as an SVG stick spectrum", kHelp,
                              run_plot};

}  // namespace linex::util
