// linex-util init: a fresh run directory (header, empty line files).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "format/line_file_shape.h"
#include "format/run_header.h"
#include "linex-util/commands/command_line.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/fresh_header.h"
#include "linex-util/run_files/output_file.h"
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
    "                    of the line files it discarded\n"
    "\n"
    "Every other header field is zero, among them the block DECKJ that other steps of the\n"
    "pipeline use. The header is written as linex writes it (the 'written' form, a payload of\n"
    "2856 bytes that ends with the two counters NDELET and NELDLT, both 0).\n";

// An existing file that init replaces: held open and locked, as a run locks it, from before the
// new files are written until after they have replaced it, so no run works on it meanwhile and
// none may be working on it already. A shared lock keeps runs out as well as an exclusive one and
// needs no write access; a file that cannot be read is locked through a write-only descriptor.
class ReplacedFile {
 public:
  // `layout`: the line file's, for what replacing it discards; none for the header.
  explicit ReplacedFile(const std::string& path, std::optional<LineFileLayout> layout = std::nullopt)
      : path_(path), layout_(layout) {
    struct stat st {};
    if (!posix::status_of_path(path.c_str(), &st).ok() || !S_ISREG(st.st_mode)) return;
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    posix::Result opened = posix::open_file(path.c_str(), O_RDONLY | kFlags, 0);
    const bool readable = opened.ok();
    if (!readable) opened = posix::open_file(path.c_str(), O_WRONLY | kFlags, 0);
    if (!opened.ok()) throw DataError("cannot replace " + system_message(path, opened.error));
    fd_ = opened.fd();
    const int err = readable ? lock_shared(fd_) : lock_exclusive(fd_);
    if (lock_conflict(err)) {
      throw DataError("cannot replace " + path + ": a run is in progress (it is locked by another process)");
    }
    if (err != 0) throw DataError("cannot lock " + system_message(path, err));
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~ReplacedFile() {
    if (fd_ >= 0) (void)posix::close_fd(fd_);
  }
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // What replacing this line file discarded, e.g. "the 8000 records of run/fort.12", or "" when
  // it held nothing.
  std::string discarded() const {
    if (size_ == 0 || !layout_) return "";
    const std::uint64_t records = whole_records(size_, *layout_);
    const std::uint64_t rest = bytes_after_whole_records(size_, *layout_);
    std::string s = "the " + std::to_string(records) + (records == 1 ? " record of " : " records of ") + path_;
    if (rest > 0) s += " and the " + std::to_string(rest) + (rest == 1 ? " byte" : " bytes") + " after them";
    return s;
  }

 private:
  std::string path_;
  std::optional<LineFileLayout> layout_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

void run_init(const std::vector<std::string>& raw) {
  const ParsedArgs args = parse_args(raw, {{"wlbeg", true},
                                           {"wlend", true},
                                           {"resolution", true},
                                           {"vacuum", false},
                                           {"nlines", true},
                                           {"force", false}});
  if (args.help) {
    std::fputs(kHelp, stdout);
    return;
  }
  expect_positionals(args, 1, "DIR");
  const std::string dir = args.positionals[0];
  const double wlbeg = parse_double_option("wlbeg", args.required("wlbeg"));
  const double wlend = parse_double_option("wlend", args.required("wlend"));
  const double resolution = parse_double_option("resolution", args.required("resolution"));
  long long nlines = 0;
  if (const auto v = args.value("nlines")) nlines = parse_integer_option("nlines", *v);
  if (!(wlbeg > 0.0)) throw UsageError("option --wlbeg: must be greater than 0");
  if (!(wlend > wlbeg)) throw UsageError("option --wlend: must be greater than --wlbeg");
  if (!(resolution > 0.0)) throw UsageError("option --resolution: must be greater than 0");
  if (nlines < 0 || nlines > INT32_MAX) {
    throw UsageError("option --nlines: must be between 0 and 2147483647");
  }

  const std::string header_path = dir + "/fort.93";
  const std::string compact_path = dir + "/fort.12";
  const std::string full_path = dir + "/fort.14";
  if (!args.flag("force")) {
    for (const std::string& p : {header_path, compact_path, full_path}) {
      if (path_exists(p)) throw DataError(p + " exists; use --force to overwrite it");
    }
  }
  // The files about to be replaced, locked as a run locks them until they are: a run working on
  // them would go on writing into files that are gone.
  const ReplacedFile old_header(header_path);
  const ReplacedFile old_compact(compact_path, kCompactLayout);
  const ReplacedFile old_full(full_path, kFullLayout);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw DataError("cannot create directory " + dir + ": " + ec.message());

  const RunHeader header =
      fresh_header(wlbeg, wlend, resolution, args.flag("vacuum"), static_cast<std::int32_t>(nlines));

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

const Command kInitCommand = {"init", "make a run directory: header fort.93, empty fort.12 and fort.14",
                              kHelp, run_init};

}  // namespace linex::util
