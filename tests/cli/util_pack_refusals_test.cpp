// linex-util pack never destroys what it was given: each refusal, through the real binary,
// leaves every file as it was, writes nothing beside them, and says what it found in words (never
// the raw bytes of a binary input).
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/line_records.h"
#include "support/line_list_fixtures.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

const std::string kCsv = "wavelength_nm,species,loggf,elo_cm1\n500.1,26.00,-1,1000\n";
const std::string kVald =
    "  6500.00000,  6600.00000,      1,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro\n"
    "                                                                    Damping parameters   Lande  Central\n"
    "Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference\n"
    "'Fe 2',       6516.0766,   2.8914, 1.0, -3.372, 8.480,-6.530, -7.880,  1.330, 0.400, 'QX02 wl:QX02 gf:QX03 Fe+'\n" +
    vald_closing(true, true);
const Bytes kList = packed_list({{12429219, -3520, 19384, 15384, 24384, 11384, 9384}});

// A newline passes, other control characters such as tab and carriage return fail, and bytes from
// 0x80 up pass. The cast matters where char is signed: there 0x89 would be negative and count as
// below 0x20.
bool printable(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; });
}

TEST(UtilPackRefusalsTest, NothingIsChanged) {
  struct Case {
    // Also steers the loop: the word "symbolic" in a name makes it create the link x.lnk.
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;  // beside "out", a packed list
    std::vector<std::string> args;                     // after "pack"
    // 2 where the output itself is refused, 1 where an input is refused or leaves nothing to pack.
    int exit_status;
    // Looked for as a substring right after the program's prefix, so a case may give just the
    // start of a message, as the corrupt gzip case does.
    const char* message;
    // Set only by the case that reads "-": there "out" is both standard input and the output.
    std::string stdin_file = "";
  };
  // Copies by iterator, so NUL bytes survive. The PNG case also passes its length, 16, because a
  // string built from the bare literal would end at the first NUL, after 8 bytes.
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  // 32 bytes and two 4-byte length words make 40, and two such records 80 = 5 * 16. The size alone
  // therefore can't tell this file from a packed list, unlike the 17-byte one; its contents must.
  Bytes compact = framed(Bytes(32, 7));
  compact = concat(compact, compact);  // 80 bytes: a multiple of 16
  Bytes header = framed(header_payload({}));
  // The corrupt case keeps the first 10 bytes, the length of a gzip header without optional
  // fields, and overwrites the next 8, so the total length stays the same.
  const std::string gz = gzip_of(kCsv);
  // The last argument is the output. In the first case that makes b.csv, meant as a second input,
  // the file at risk.
  const Case cases[] = {
      {"the output forgotten: a line list would become binary",
       {{"a.vald", text(kVald)}, {"b.csv", text(kCsv)}}, {"a.vald", "b.csv"}, 2,
       "the output b.csv reads as text (56 bytes), not a packed line list: pack would replace it (did you forget to "
       "name the output?); --force replaces it"},
      {"the input as its own output", {{"x.vald", text(kVald)}}, {"x.vald", "x.vald"}, 2,
       "the output x.vald is the input x.vald (the same file): pack never writes over an input"},
      {"an output that is an input through a symbolic link",
       {{"x.csv", text(kCsv)}}, {"x.csv", "x.lnk"}, 2, "the output x.lnk is the input x.csv (the same file)"},
      {"standard input read from the output", {}, {"-", "out"}, 2,
       "the output out is the input standard input (the same file)", "out"},
      {"an output that is a compact line file", {{"a.csv", text(kCsv)}, {"fort.12", compact}}, {"a.csv", "fort.12"}, 2,
       "the output fort.12 looks like a compact line file (fort.12; binary, 32-byte records between length words): "
       "pack would replace it"},
      {"an output of a size no packed list has", {{"a.csv", text(kCsv)}, {"odd", Bytes(17, 0x01)}}, {"a.csv", "odd"}, 2,
       "the output odd is 17 bytes long, not a multiple of 16: not a packed line list"},
      {"an output that is a directory", {{"a.csv", text(kCsv)}}, {"a.csv", "."}, 2, "the output . is a directory"},
      {"nothing to pack", {{"mol.csv", text("wavelength_nm,species,loggf,elo_cm1\n500,26.00,,0\n")}}, {"mol.csv", "out"},
       1, "nothing to pack: every line was left out; out is left as it was (--allow-empty writes an empty list)"},
      {"a packed list as input", {{"list", kList}}, {"list", "out"}, 1,
       "list: not a text line list: it looks like a packed line list (binary, 16-byte records)"},
      {"a run header as input", {{"fort.93", header}}, {"fort.93", "out"}, 1,
       "fort.93: not a text line list: it looks like a run header (fort.93; a binary record between length words)"},
      {"an image as input", {{"plot.png", text(std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16))}}, {"plot.png", "out"},
       1, "plot.png: not a text line list: it looks like a PNG image"},
      {"a line of 1 MiB and more", {{"long.csv", text(kCsv + std::string((1u << 20) + 1, '9') + "\n")}}, {"long.csv", "out"},
       1, "long.csv:3: a line longer than 1 MiB: not a line list"},
      {"a corrupt gzip file", {{"in.gz", text(gz.substr(0, 10) + std::string(8, '\xAA') + gz.substr(18))}},
       {"in.gz", "out"}, 1, "in.gz: corrupt gzip data ("},
      {"a wavelength of 1e-300 nm", {{"a.csv", text("wavelength_nm,species,loggf,elo_cm1\n1e-300,26.00,-1,0\n")}},
       {"a.csv", "out"}, 1,
       "a.csv:2: column wavelength_nm: wavelength 1e-300 is outside the range pack takes, 1 nm .. 1e7 nm"},
      {"a wavelength of 1e308 Angstrom", {{"a.csv", text("wavelength_A,species,loggf,elo_cm1\n1e308,26.00,-1,0\n")}},
       {"a.csv", "out"}, 1, "a.csv:2: column wavelength_A: wavelength 1e308 is outside the range pack takes"},
      {"a negative g_k",
       {{"n.csv", text("element,sp_num,ritz_wl_vac(nm),Aki(s^-1),g_k,Ei(cm-1)\nFe,2,500.0,1e6,-4,0\n")}},
       {"n.csv", "out"}, 1, "n.csv:2: column g_k: must be positive, got -4"},
      {"a VALD reference without its closing quote",
       {{"a.vald", text(kVald.substr(0, kVald.find("Fe+'")) + "Fe+\n" + vald_closing(true, true))}}, {"a.vald", "out"},
       1, "a.vald:4: the reference has no closing quote (a line cut short?)"},
      {"a cut download", {{"a.vald", text(kVald.substr(0, kVald.find("'Fe 2'")))}}, {"a.vald", "out"}, 1,
       "a.vald: the extract is cut short: its first line announces 1 line and it holds no line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write("out", kList);
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    // The target is relative and resolves in the link's own directory, so x.lnk leads to this
    // run's x.csv. A failed ASSERT ends the whole test, while a failed EXPECT goes on to the next
    // case.
    if (std::string(c.name).find("symbolic") != std::string::npos) {
      ASSERT_EQ(::symlink("x.csv", dir.file("x.lnk").c_str()), 0);
    }
    // Taken after the setup, link included, and before the run: the names show a file left behind
    // or removed, the snapshot a changed one.
    const std::vector<std::string> before = directory_entries(dir.path());
    const auto contents = dir.snapshot();
    RunOptions o;
    o.program = LINEX_UTIL_BINARY;
    o.args = {"pack"};
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    o.stdin_file = c.stdin_file;
    o.deadline_seconds = 60;
    const RunResult r = dir.run(o);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_NE(r.err.find("linex-util pack: " + std::string(c.message)), std::string::npos) << r.err;
    // Checks all of standard error, not just the expected message.
    EXPECT_TRUE(printable(r.err)) << r.err;
    EXPECT_EQ(directory_entries(dir.path()), before);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both snapshots on failure, binary
    // bytes and the 1 MiB line included.
    EXPECT_TRUE(dir.snapshot() == contents);
  }
}

// /dev/zero has no line end and never ends: pack stops at its first bytes.
TEST(UtilPackRefusalsTest, EndlessInputsEnd) {
  RunDir dir;
  RunOptions o;
  o.program = LINEX_UTIL_BINARY;
  o.args = {"pack", "/dev/zero", "out"};
  // Bounds the failure: a pack that tried to read its input to the end would never return.
  o.deadline_seconds = 30;
  RunResult r = dir.run(o);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "linex-util pack: /dev/zero: not a text line list: it looks like binary zeros\n");
  EXPECT_FALSE(dir.exists("out"));
}

// What is refused without them, --force and --allow-empty do.
TEST(UtilPackRefusalsTest, ForceAndAllowEmpty) {
  RunDir dir;
  dir.write_text("a.csv", kCsv);
  dir.write_text("b.csv", kCsv);
  RunResult r = util(dir, {"pack", "a.csv", "b.csv", "--force"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The 56 bytes of text have given way to a single record, one for the one line of a.csv.
  EXPECT_EQ(dir.read("b.csv").size(), PackedLine::kSize);

  // A header alone holds no line, so the reason differs from the table's case, where a line was
  // read and then left out.
  dir.write_text("none.csv", "wavelength_nm,species,loggf,elo_cm1\n");
  dir.write("out", kList);
  r = util(dir, {"pack", "none.csv", "out"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "linex-util pack: nothing to pack: the inputs hold no line; out is left as it was (--allow-empty "
                   "writes an empty list)\n");
  // The reading report goes to standard output even though the run is then refused.
  EXPECT_EQ(r.out, "read 0 lines from none.csv (CSV)\n");
  EXPECT_TRUE(dir.read("out") == kList);
  r = util(dir, {"pack", "none.csv", "out", "--allow-empty"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The record checked just above is gone: --allow-empty replaces a list that had content with a
  // file of no bytes.
  EXPECT_EQ(dir.read("out").size(), 0u);
}

}  // namespace
}  // namespace linex::testing
