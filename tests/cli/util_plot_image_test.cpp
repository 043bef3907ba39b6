// linex-util plot -o NAME.png / NAME.pdf: the plot converted by rsvg-convert, an optional
// program, written beside its target and renamed into place; clear failures without it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "support/text_search.h"

namespace linex::testing {
namespace {

constexpr const char* kLines =
    "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3\n"
    "401.5,26.00,-1.5,1000,1e8,1e-5,1e-7\n"
    "404.5,26.01,-0.5,3000,1e8,1e-5,1e-7\n"
    "406.5,20.01,0.2,0,1e8,1e-5,1e-7\n";

void make_run(const RunDir& dir) {
  dir.write_text("lines.csv", kLines);
  ASSERT_EQ(util(dir, {"init", ".", "--wlbeg", "400", "--wlend", "410", "--resolution", "500000"}).exit_status, 0);
  ASSERT_EQ(util(dir, {"pack", "lines.csv", "fort.11"}).exit_status, 0);
  ASSERT_EQ(dir.run().exit_status, 0);
}

// The tests' programs run with PATH /usr/bin:/bin.
bool converter_installed() {
  return ::access("/usr/bin/rsvg-convert", X_OK) == 0 || ::access("/bin/rsvg-convert", X_OK) == 0;
}

std::uint32_t big_endian_word(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// PNG and PDF by the name's ending in any case, also for a name that starts with a dash; nothing
// but the image is left beside the run's files.
TEST(UtilPlotImageTest, PngAndPdf) {
  if (!converter_installed()) GTEST_SKIP() << "rsvg-convert (Debian's librsvg2-bin) is not installed";
  RunDir dir;
  make_run(dir);
  const std::vector<std::string> before = directory_entries(dir.path());
  for (const std::string name : {"plot.png", "-plot.PDF"}) {
    SCOPED_TRACE(name);
    const RunResult r = util(dir, {"plot", "fort.14", "-o", name});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + name + ": 3 lines, run window marked\n");
    const Bytes image = dir.read(name);
    if (name == "plot.png") {
      ASSERT_GT(image.size(), 24u);
      EXPECT_EQ(text_of(Bytes(image.begin(), image.begin() + 8)), "\x89PNG\r\n\x1A\n");
      EXPECT_EQ(big_endian_word(image, 16), 2400u);  // width and height: twice the natural size
      EXPECT_EQ(big_endian_word(image, 20), 1320u);
    } else {
      EXPECT_EQ(text_of(Bytes(image.begin(), image.begin() + 5)), "%PDF-");
      EXPECT_NE(text_of(image).find("%%EOF"), std::string::npos);
    }
  }
  std::vector<std::string> after = before;
  after.insert(after.end(), {"-plot.PDF", "plot.png"});
  std::sort(after.begin(), after.end());
  EXPECT_EQ(directory_entries(dir.path()), after);
}

// Without rsvg-convert, or when it fails, the message says so (naming the package, or quoting the
// converter), the exit status is 1 and the target keeps what it held. A converter on PATH that
// prints its arguments shows that no file name reaches it.
TEST(UtilPlotImageTest, ConverterMissingOrFailing) {
  struct Case {
    const char* name;
    const char* script;  // the rsvg-convert found on PATH; nullptr: none at all
    std::string message;
  };
  const Case cases[] = {
      {"missing", nullptr,
       "rsvg-convert, which turns the plot into PNG, is not installed: it comes with Debian's package "
       "librsvg2-bin (apt-get install librsvg2-bin); SVG (-o NAME.svg) needs nothing"},
      {"failing", "/bin/cat >/dev/null; echo \"rsvg-convert: $*\" >&2; echo second line >&2; exit 3",
       "rsvg-convert failed (exit status 3) turning the plot into PNG: rsvg-convert: --format png --zoom 2"},
      {"reading nothing", "exit 0", "rsvg-convert gave no PNG image"},
      {"killed", "kill -9 $$", "rsvg-convert was ended by signal 9 turning the plot into PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    make_run(dir);
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
    if (c.script != nullptr) {
      dir.write_text("bin/rsvg-convert", std::string("#!/bin/sh\n") + c.script + "\n");
      dir.chmod("bin/rsvg-convert", 0755);
    }
    dir.write_text("plot.png", "old");
    const std::vector<std::string> before = directory_entries(dir.path());
    const RunResult r = util(dir, {"plot", "fort.14", "-o", "plot.png"}, {{"PATH", dir.file("bin")}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "linex-util plot: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(text_of(dir.read("plot.png")), "old");
    EXPECT_EQ(directory_entries(dir.path()), before);
  }
}

// A PNG or PDF shows nothing under the pointer: its caption does not say to point at a line. A
// converter that passes the SVG through shows what it was given.
TEST(UtilPlotImageTest, AnImageCaptionHasNoPointerHint) {
  RunDir dir;
  make_run(dir);
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  dir.write_text("bin/rsvg-convert", "#!/bin/sh\nexec cat\n");
  dir.chmod("bin/rsvg-convert", 0755);
  const std::map<std::string, std::string> path{{"PATH", dir.file("bin") + ":/usr/bin:/bin"}};
  for (const char* out : {"plot.svg", "plot.png", "plot.pdf"}) {
    SCOPED_TRACE(out);
    const RunResult r = util(dir, {"plot", "fort.14", "-o", out}, path);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const bool hint = text_of(dir.read(out)).find("point at a line") != std::string::npos;
    EXPECT_EQ(hint, std::string(out) == "plot.svg");
  }
}

}  // namespace
}  // namespace linex::testing
