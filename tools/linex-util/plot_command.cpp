// linex-util plot: a stick spectrum of a full line file as SVG.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "files/line_records.h"
#include "files/run_header.h"
#include "linex-util/command_line.h"
#include "linex-util/commands.h"
#include "linex-util/errors.h"
#include "linex-util/output_file.h"
#include "linex-util/record_file.h"
#include "linex-util/species.h"
#include "linex-util/svg_plot.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util plot FILE -o OUT.svg [--header HEADER]\n"
    "\n"
    "Draws the lines of a full line file (fort.14) as a stick spectrum: log gf against the\n"
    "run's output wavelength (air or vacuum, as the run header says), one colour per element,\n"
    "and shades the run's window WLBEG..WLEND. The SVG is self-contained.\n"
    "\n"
    "  -o, --output OUT.svg  where to write the plot\n"
    "  --header HEADER       the run header to take the window from; default: fort.93 beside\n"
    "                        FILE when it exists (with a warning, and no window, when it is not\n"
    "                        a run header); without one no window is marked\n";

// read_header fills the members by position, so their order counts: the window first, then ifvac.
struct HeaderInfo {
  PlotWindow window;
  std::int32_t ifvac = 0;
};

HeaderInfo read_header(const std::string& path) {
  // Still empty after the read means that the callback never saw a record, which is reported below
  // as an empty file.
  std::optional<HeaderInfo> info;
  read_sequential_file(path, FileKind::kHeader, {RunHeader::kReadSize, RunHeader::kWrittenSize}, {},
                       [&](std::uint64_t, const std::vector<unsigned char>& p) {
                         const RunHeader h = RunHeader::from_read_form(p.data());
                         info = HeaderInfo{{h.wlbeg(), h.wlend()}, h.ifvac()};
                         return false;
                       });
  if (!info) throw DataError(path + ": not a " + std::string(kind_description(FileKind::kHeader)) + ": empty file");
  // A window with a NaN or infinite limit is refused with the same exception type as an empty
  // header, so run_plot can treat both alike: fatal for --header, a warning for the default
  // header.
  if (!std::isfinite(info->window.begin_nm) || !std::isfinite(info->window.end_nm)) {
    throw DataError(path + ": the window WLBEG..WLEND is not finite");
  }
  return *info;
}

// For example, runs/a/fort.14 and fort.93 give runs/a/fort.93. A file without a slash gives the
// bare name, which is looked up in the current directory.
std::string beside(const std::string& file, const std::string& name) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

// Reads the line file and then the header before it creates the OutputFile, so a DataError from
// either leaves the command before any output is begun.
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
  read_sequential_file(path, FileKind::kFull, {FullLineArea::kSize}, {},
                       [&](std::uint64_t, const std::vector<unsigned char>& p) {
                         const FullLineArea::Line l = FullLineArea::decode(p.data());
                         // Counted before the finite test, so the title gives the number of
                         // records read, while the message at the end counts only the lines handed
                         // to the plot.
                         ++records;
                         const auto loggf = static_cast<double>(l.loggf);
                         // A NaN or infinity has no place on either axis. Such a line is only
                         // counted, and the plot receives that count with the others.
                         if (!std::isfinite(loggf) || !std::isfinite(l.wlout)) {
                           ++input.lines_not_drawn;
                         } else {
                           input.lines.push_back({l.wlout, loggf, element_of_ispx(l.ispx)});
                         }
                         return true;
                       });

  std::optional<HeaderInfo> header;
  // A header the user named must be readable, so its errors propagate. The default one is a
  // convenience: a DataError there becomes a warning, and header stays empty.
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
  // Either one is enough for a plot: lines without a window, or a window without lines.
  if (input.lines.empty() && !input.window) {
    throw DataError(path + ": no lines to plot and no run header to take a window from");
  }

  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  input.title = "log gf of the " + std::to_string(records) + " lines in " + name;
  input.wavelength_label = !header ? "wavelength (nm)"
                           : header->ifvac == 0 ? "wavelength in air (nm)"
                                                : "wavelength in vacuum (nm)";
  OutputFile out(out_path);
  // The plot takes its input by value, so input.lines is still there to be counted in the message
  // below. An exception while rendering or writing skips commit().
  out.write(render_stick_plot(input));
  out.commit();
  std::printf("wrote %s: %zu lines%s\n", out_path.c_str(), input.lines.size(),
              input.window ? ", run window marked" : "");
}

}  // namespace

const Command kPlotCommand = {"plot", "draw a full line file (fort.14) as an SVG stick spectrum", kHelp,
                              run_plot};

}  // namespace linex::util
