// linex-util plot: a stick spectrum of a full line file as SVG, PNG or PDF.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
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
#include "linex-util/common/shown_text.h"
#include "linex-util/plot/image_conversion.h"
#include "linex-util/plot/plot_title.h"
#include "linex-util/plot/svg_plot.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/output_file.h"
#include "linex-util/run_files/output_guard.h"
#include "linex-util/run_files/record_file.h"

namespace linex::util {

namespace {

constexpr const char* kHelp =
    "usage: linex-util plot FILE -o OUT.svg|OUT.png|OUT.pdf [--header HEADER] [--title TEXT]\n"
    "                       [--range MIN MAX | --range all]\n"
    "\n"
    "Draws the lines of a full line file (fort.14) as a stick spectrum: log gf against the\n"
    "wavelength the run wrote. The SVG is self-contained and fills the width of the browser\n"
    "window it is opened in.\n"
    "\n"
    "  -o, --output OUT      where to write the plot: SVG, or PNG or PDF when OUT ends in .png or\n"
    "                        .pdf; those are converted from the SVG by rsvg-convert (Debian's\n"
    "                        package librsvg2-bin), which SVG does not need\n"
    "  --header HEADER       the run header to take the window from; default: fort.93 beside\n"
    "                        FILE when it exists (with a warning, and no window, when it is not\n"
    "                        a run header); without one no window is marked\n"
    "  --title TEXT          the title; default: 'log gf of N lines, run DIR, window A-B nm in\n"
    "                        air', DIR the directory holding FILE\n"
    "  --range MIN MAX       the wavelength axis from MIN to MAX nm, in the plot's wavelengths\n"
    "  --range all           an axis that spans every line; default: the band linex takes lines\n"
    "                        from, or every line when there is no header\n"
    "\n"
    "Reading the plot:\n"
    "  colour    the element, the same in every plot (Fe blue, Ti red, Cr green, Ni orange, ...);\n"
    "            where two species would look alike, the later in the legend takes another\n"
    "  stroke    the ionisation stage: solid I (neutral), dashed II, dotted III, dash-dotted IV,\n"
    "            long dashes V and up\n"
    "  legend    element and stage with the number of lines; with very many species the ones\n"
    "            with the fewest lines are drawn in grey as 'N more species'\n"
    "  shading   the run's window WLBEG..WLEND from the header, and lighter the band linex takes\n"
    "            lines from: 1 nm beyond each end in vacuum wavelengths, so in an air run, drawn\n"
    "            on the air axis, it reaches further below the window than above it (at 500 nm,\n"
    "            about 1.14 and 0.86 nm); dashed lines mark the window's edges\n"
    "  arrows    lines outside the axis (such as the one below the window a run takes where its\n"
    "            search starts), counted in the subtitle\n"
    "  labels    species and wavelength of the strongest lines, above the frame, strongest first\n"
    "  x axis    in air or in vacuum as the lines are: each record holds both its output\n"
    "            wavelength and its vacuum wavelength, and they are equal only in a vacuum run;\n"
    "            for a file without lines the header's IFVAC tells\n"
    "Every line is drawn and names its species, wavelength and log gf when pointed at, unless\n"
    "the window is crowded: with more lines than the frame's 888 pixel columns the plot is a\n"
    "density, the number of lines in each column coloured by the species of its strongest line,\n"
    "which keeps the file small and fast to show.\n";

// What the plot needs from one run header, for three uses: the window to shade, the medium that
// names the axis when there are no lines, and the window for the default title.
struct HeaderInfo {
  PlotWindow window;
  // 0 means a run in air, any other value a run in vacuum, as run_window and wavelength_label read
  // it.
  std::int32_t ifvac = 0;
  TitleWindow title_window;  // WLBEG and WLEND as the header holds them
};

// The window of a run header, with the band linex takes lines from: IWLLO..IWLHI on the line
// list's (vacuum) scale, converted to air wavelengths as the run converts its lines when it runs
// in air.
PlotWindow run_window(const RunHeader& h) {
  // The window's own ends are taken over unconverted. Only the band around them needs the way
  // through the IWL scale and, for an air run, into air.
  PlotWindow w{h.wlbeg(), h.wlend()};
  const Window taken = compute_window(h.wlbeg(), h.wlend(), h.ratiolg());
  w.taken_lo_nm = vacuum_nm_of_iwl(taken.iwllo);
  w.taken_hi_nm = vacuum_nm_of_iwl(taken.iwlhi);
  // Has to be set before the conversion below, and tells the plot which wavelengths the window is
  // in.
  w.air = h.ifvac() == 0;
  if (w.air) {
    // Near 500 nm air shortens a wavelength by about 0.14 nm. A band from 499 to 501 nm in vacuum
    // thus becomes about 498.86 to 500.86 nm on the air axis: 1.14 nm below 500 and 0.86 nm above
    // it.
    w.taken_lo_nm = vacair(w.taken_lo_nm);
    w.taken_hi_nm = vacair(w.taken_hi_nm);
  }
  return w;
}

HeaderInfo read_header(const std::string& path) {
  // Stays empty when the callback is not called, which is how a file without a record is told from
  // a header below.
  std::optional<HeaderInfo> info;
  // Two record lengths count as a header, the one linex reads and the one it writes;
  // from_read_form decodes both from the start of the record. The callback returns false because
  // one record is all that is wanted, where the one in run_plot returns true to get the next line.
  read_sequential_file(path, FileKind::kHeader, {RunHeader::kReadSize, RunHeader::kWrittenSize}, {},
                       [&](std::uint64_t, const std::vector<unsigned char>& p) {
                         const RunHeader h = RunHeader::from_read_form(p.data());
                         info = HeaderInfo{run_window(h), h.ifvac(), {h.wlbeg(), h.wlend(), h.ifvac() == 0}};
                         return false;
                       });
  if (!info) throw DataError(path + ": not a " + std::string(kind_description(FileKind::kHeader)) + ": empty file");
  const PlotWindow& w = info->window;
  // Any bytes of the right length decode to some header, so the numbers are tested before an axis
  // is built on them.
  if (!std::isfinite(w.begin_nm) || !std::isfinite(w.end_nm)) {
    throw DataError(path + ": the window WLBEG..WLEND is not finite");
  }
  // The band starts 1 nm below WLBEG. With WLBEG at 1 nm that is 0, which has no place on a
  // logarithmic wavelength scale. The test for a finite window comes first, so this message can
  // blame the position of WLBEG.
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
  // A file can hold lines of several runs. Neither name would then be true for the whole axis, so
  // the label gives both counts, with the word 'lines' written once.
  if (air > 0 && vacuum > 0) {
    return "wavelength (nm): " + counted(air, "line") + " in air, " + std::to_string(vacuum) + " in vacuum";
  }
  // The lines outrank the header: a fort.93 from another run beside the file does not change the
  // name of the axis.
  if (air > 0) return kAir;
  if (vacuum > 0) return kVacuum;
  if (!ifvac) return "wavelength (nm)";
  return *ifvac != 0 ? kVacuum : kAir;
}

std::string beside(const std::string& file, const std::string& name) {
  // The slash is kept with the directory: 'runs/a/fort.14' gives 'runs/a/fort.93', '/fort.14'
  // gives '/fort.93', and a bare 'fort.14' gives 'fort.93' in the working directory.
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

// The SVG document as it is, or converted to the format the name asks for. True when the plot
// went to (or replaced) the file of standard output.
bool write_plot(const std::string& out_path, const std::string& svg) {
  // Taken from the name before the output is opened, so a name it refuses by exception costs no
  // file.
  const ImageFormat format = image_format_of(out_path);
  OutputFile out(OutputFile::NamedByUser{out_path});
  if (format == ImageFormat::kSvg) {
    out.write(svg);
  } else {
    // The converted image arrives in pieces that are written as they come. If the conversion
    // throws half way, commit is not reached.
    convert_svg(svg, format, [&](const char* data, std::size_t size) { out.write(data, size); });
  }
  out.commit();
  return out.standard_output();
}

// --range MIN MAX or --range all, taken out of `args` before the other options are parsed: the
// one option with two values. The values of the other options are stepped over, so a title that
// reads "--range" stays a title; "--" and --help end the search.
std::optional<AxisChoice> take_range(std::vector<std::string>& args) {
  std::optional<AxisChoice> range;
  // There is no step in the loop header because the branches move by different amounts. After a
  // --range is cut out, `i` stays where it is, as the next argument has slid into its place: from
  // 'fort.14 --range 400 500 -o x.svg' three arguments go at index 1, which then holds '-o'.
  for (std::size_t i = 0; i < args.size();) {
    // Refers into `args`, so it must not be used after the erase at the end of the loop body.
    const std::string& a = args[i];
    if (a == "--" || a == "--help" || a == "-h") break;
    // Must list the options with a value that run_plot gives to parse_args; one missing here would
    // have its value taken for an option. The forms with '=', such as --title=TEXT, are one
    // argument and pass through the step below. If the value is missing, `i` goes past the end and
    // the loop stops.
    if (a == "-o" || a == "--output" || a == "--header" || a == "--title") {
      i += 2;
      continue;
    }
    if (a != "--range" && a.rfind("--range=", 0) != 0) {
      ++i;
      continue;
    }
    if (range) throw UsageError("option --range given twice");
    const bool inline_all = a == "--range=all";
    // The '=' form has room for one value, so 'all' is the only one it can take; --range=400 ends
    // here.
    if (!inline_all && a != "--range") throw UsageError("option --range takes MIN MAX (nm) or all");
    AxisChoice c;
    std::size_t taken = 1;
    // The bound is tested before the argument is looked at, so a --range at the very end falls
    // through to the message about missing values.
    if (inline_all || (i + 1 < args.size() && args[i + 1] == "all")) {
      c.kind = AxisChoice::Kind::kAll;
      taken = inline_all ? 1 : 2;
    } else {
      if (i + 2 >= args.size()) throw UsageError("option --range needs MIN MAX (nm) or all");
      c.kind = AxisChoice::Kind::kRange;
      c.lo_nm = parse_double_option("range", args[i + 1]);
      c.hi_nm = parse_double_option("range", args[i + 2]);
      // Written as a negation so that NaN, for which each comparison is false, is refused along
      // with equal or reversed ends.
      if (!(c.lo_nm < c.hi_nm)) {
        throw UsageError("option --range: MIN (" + args[i + 1] + ") must be below MAX (" + args[i + 2] + ")");
      }
      // Catches an infinite end, and two finite ends whose distance overflows: -1e308 to 1e308
      // would be 2e308, more than a double holds.
      if (!std::isfinite(c.hi_nm - c.lo_nm)) throw UsageError("option --range: MIN to MAX is too wide");
      taken = 3;
    }
    range = c;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + taken));
  }
  return range;
}

// The run header the plot takes its window from: --header FILE, else a fort.93 beside the line
// file when there is one (one that cannot be read is only warned about).
std::optional<HeaderInfo> plot_header(const ParsedArgs& args, const std::string& path) {
  // A header the user named must be good: its errors go on to the caller and end the command. The
  // default one was not asked for, so when it is missing the plot is drawn without a word, and
  // when it is bad, with a warning.
  if (const auto h = args.value("header")) return read_header(*h);
  const std::string default_header = beside(path, "fort.93");
  if (!path_exists(default_header)) return std::nullopt;
  try {
    return read_header(default_header);
  } catch (const DataError& e) {
    std::fprintf(stderr, "linex-util plot: warning: %s; the window is not marked\n", e.what());
  }
  return std::nullopt;
}

// Refuses (exit status 2, before anything is read or written) an output that is a file the plot
// reads, a run directory's file or a packed line list, or a symbolic link to a file: a drawing
// written there would destroy it, or replace a file other names share.
void guard_plot_output(const std::string& out_path, const std::vector<std::string>& inputs) {
  if (const std::optional<std::string> in = input_named_as(out_path, inputs)) {
    throw UsageError("the output " + out_path + " is the input " + *in +
                     " (the same file): plot never writes over what it reads; name another output");
  }
  if (const std::optional<std::string> problem = pipeline_file_problem(out_path)) {
    throw UsageError("the output " + out_path + " " + *problem +
                     ": plot never writes over a run's files or a line list; name another output");
  }
  if (const std::optional<std::string> file = linked_file_of(out_path)) {
    throw UsageError("the output " + out_path + " is a symbolic link to " + *file +
                     ": plot never writes through a link; name " + *file + " itself to replace it");
  }
}

void run_plot(const std::vector<std::string>& raw) {
  std::vector<std::string> rest = raw;
  const std::optional<AxisChoice> range = take_range(rest);
  const ParsedArgs args = parse_args(rest, {{"output", true, 'o'}, {"header", true}, {"title", true}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "FILE");
  const std::string& path = args.positionals[0];
  const std::string out_path = args.required("output");
  guard_plot_output(out_path, {path, args.value("header").value_or(beside(path, "fort.93"))});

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

  const std::optional<HeaderInfo> header = plot_header(args, path);
  if (header) input.window = header->window;
  if (input.lines.empty() && !input.window) {
    throw DataError(path + ": no lines to plot and no run header to take a window from");
  }
  const auto title_window = header ? std::optional<TitleWindow>(header->title_window) : std::nullopt;
  input.title = args.value("title").value_or(file_plot_title(path, records, title_window));
  input.title_counts_lines = !args.value("title");
  if (range) input.axis = *range;
  input.pointer_hints = image_format_of(out_path) == ImageFormat::kSvg;
  if (air > 0 && vacuum > 0) {
    std::fprintf(stderr, "linex-util plot: warning: %s mixes runs in air (%s) and in vacuum (%s)\n", path.c_str(),
                 counted(air, "line").c_str(), counted(vacuum, "line").c_str());
  }
  input.wavelength_label = wavelength_label(air, vacuum, header ? std::optional<std::int32_t>(header->ifvac) : std::nullopt);
  const bool window_marked = input.window.has_value();
  const StickPlot plot = render_stick_plot(std::move(input));
  const bool into_standard_output = write_plot(out_path, plot.svg);
  const std::string outside = plot.outside == 0 ? "" : " (" + std::to_string(plot.outside) + " outside the axis)";
  // Never into the plot itself.
  std::fprintf(into_standard_output ? stderr : stdout, "wrote %s: %s%s%s%s\n", printable(out_path).c_str(),
               plot.density ? "density of " : "", counted(plot.drawn + plot.outside, "line").c_str(),
               outside.c_str(), window_marked ? ", run window marked" : "");
}

}  // namespace

const Command kPlotCommand = {"plot", "draw a full line file (fort.14) as a stick spectrum (SVG, PNG, PDF)", kHelp,
                              run_plot};

}  // namespace linex::util
