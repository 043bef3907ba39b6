// linex-util dump: exact values of each kind of file, and clear refusals of files that are not
// of the kind being read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/line_records.h"
#include "format/run_header.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

// The parts are joined in order with nothing between them, so any length words must already be in
// the parts. This lets the tests append torn or stray bytes at an exact offset.
Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The payload is 32 bytes, and framing puts a 4-byte length word before and after it, so one
// record takes 40 bytes. That is why the expected messages place record 2 at byte 40 and record 3
// at byte 80.
Bytes compact_record(const CompactLine& c) {
  Bytes p(CompactLine::kSize);
  c.encode(p.data());
  return framed(p);
}

// The values in the first record need many digits to survive a round trip. Floats near 1000 lie
// about 0.00006 apart, so 1000.0005 and 1000.0006 would each read back as a different float from
// 1000.00055. A dump that rounds more coarsely therefore fails the comparison.
Bytes compact_file() {
  CompactLine a;
  a.kpos = 4128;
  a.gfnu = 2.0212377e-18f;
  a.ispx = 152;
  a.enlo = 1000.00055f;
  a.d1nu = 1.0708696e-08f;
  a.d2nu = 1.0708696e-21f;
  a.d3nu = 1.0708684e-23f;
  CompactLine b;
  // A negative kpos shows that the field is printed signed. The fields left unset here must come
  // out as 0 in the expected row.
  b.kpos = -7;
  b.gfnu = 0.5f;
  b.ispx = 1;
  return concat({compact_record(a), compact_record(b)});
}

Bytes full_file() {
  FullLineArea area;
  // The area is prepared before the line is set, and this order should be kept. The expected row
  // also holds 64 blanks and the tag "K   ", neither of which is assigned in this function.
  area.prepare();
  FullLineArea::Line l;
  l.wlout = 500.125;
  l.enlod = 1000.5;
  l.enupd = 21000.25;
  l.wlvacd = 500.25;
  l.ispx = 152;
  l.d1 = 1e8f;
  l.d2 = 1e-5f;
  l.d3 = 1e-7f;
  l.loggf = -1.5f;
  l.spcode = 26.01f;
  l.enlo = 1000.5f;
  l.gf = 0.031622775f;
  area.set_line(l);
  // The bytes are copied out because the area is local and ends with this function. The 224-byte
  // payload becomes a 232-byte record once framed, the offset at which the stray-bytes case
  // expects record 2.
  return framed(Bytes(area.bytes(), area.bytes() + FullLineArea::kSize));
}

// Packed lists have no length words: four records of 16 bytes make 64. Each step of 1 in the first
// field raises the wavelength by one part in 2,000,000, here about 0.00025 nm. The strength and
// damping fields are logarithms in thousandths, offset by 16384: 15384 gives 10^-1 = 0.1 and 24384
// gives 10^8. A damping field of 0 is printed as plain 0, not as 10^-16.384.
Bytes list_file() {
  PackedLine a{12429219, -3520, 19384, 15384, 24384, 11384, 0};
  PackedLine b{12429220, 8385, 0, 16384, 0, 0, 65535};  // 99.02, not selected; an index past the table
  PackedLine c{12429221, -9000, 0, 16384, 0, 0, 0};     // row 900, a special species
  PackedLine d{12429222, 0, 0, 16384, 0, 0, 0};         // selected, but row 0 has no species
  return packed_list({a, b, c, d});
}

// The two DECKJ values go into the first and the last of its 693 places, so the expected count of
// 2 nonzero values, minimum -2.25 and maximum 1.5 hold only if the summary covers the whole array.
// The resolution of 500000 leads to RATIO = 1 + 1/500000 = 1.000002, and RATIOLG is its natural
// logarithm.
Bytes header_file() {
  Bytes p = header_payload({7, 1, 400.0, 410.0, 500000.0, 2848});
  store_f32(p.data() + RunHeader::kDeckj, 1.5f);
  store_f32(p.data() + RunHeader::kDeckj + 4 * 692, -2.25f);
  store_f32(p.data() + RunHeader::kTurbv, 2.0f);
  return framed(p);
}

// The parentheses matter: with braces, 64 and the blank would be taken as two characters instead
// of a count and a fill character.
const std::string kBlanks64(64, ' ');

// The quotes keep a path with blanks as one word for the shell. The path itself must not contain a
// single quote.
std::string util_command() { return std::string("'") + LINEX_UTIL_BINARY + "'"; }

// `command` run by /bin/sh in the run directory: pipes as a user's shell makes them.
RunResult through_shell(const RunDir& dir, const std::string& command) {
  // The shell reports the status of the last command in a pipeline, so in `cat data | tool` the
  // checked status is the tool's, not that of cat.
  RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", command};
  // Opening a FIFO for reading blocks until a writer opens it, so a command run here could wait
  // forever without a limit.
  o.deadline_seconds = 60;
  return dir.run(o);
}

// Each kind, read by its name and by guessing, prints every field exactly.
TEST(UtilDumpTest, ExactCsvOfEachKind) {
  struct Case {
    const char* kind;
    Bytes file;
    std::string csv;
  };
  // The numbers are the shortest spellings that give back the stored value, in the precision of
  // the field. In the list row, loggf is not exactly -1 because it is worked out in double
  // precision from the float nearest 0.1, which is 0.10000000149; its logarithm is -0.9999999935.
  const Case cases[] = {
      {"compact", compact_file(),
       "record,kpos,gfnu,ispx,enlo_cm1,d1nu,d2nu,d3nu,spare\n"
       "1,4128,2.0212377e-18,152,1000.00055,1.0708696e-08,1.0708696e-21,1.0708684e-23,0\n"
       "2,-7,0.5,1,0,0,0,0,0\n"},
      {"full", full_file(),
       "record,wlout_nm,enlod_cm1,enupd_cm1,text64,wlvacd_nm,ispx,d1,d2,d3,tag,loggf,spcode,enlo_cm1,gf,species\n"
       "1,500.125,1000.5,21000.25,\"" + kBlanks64 +
           "\",500.25,152,100000000,1e-05,1e-07,\"K   \",-1.5,26.01,1000.5,0.031622775,Fe II\n"},
      {"list", list_file(),
       "record,wavelength_nm,species,gf,loggf,elo_cm1,damp1,damp2,damp3,select,ispx\n"
       "1,499.99992439731346,26.01,0.1,-0.999999993528508,1000.00055,100000000,1e-05,0,1,152\n"
       "2,500.00017439727577,99.02,1,0,0,0,0,inf,0,591\n"
       "3,500.00042439736313,k=900,1,0,0,0,0,0,1,576\n"
       "4,500.00067439757504,k=0,1,0,0,0,0,0,1,0\n"},
      {"header", header_file(),
       "record,field,value\n"
       "1,payload_bytes,2848\n1,form,read\n1,NLINES,7\n1,LENGTH,0\n1,IFVAC,1\n1,IFNLTE,0\n1,N19,0\n"
       "1,TURBV,2\n1,DECKJ_count,693\n1,DECKJ_nonzero,2\n1,DECKJ_min,-2.25\n1,DECKJ_max,1.5\n"
       "1,IFPRED,0\n1,WLBEG,400\n1,WLEND,410\n1,RESOLU,500000\n1,RATIO,1.000002\n"
       "1,RATIOLG,1.9999980000601777e-06\n1,CUTOFF,0\n1,LINOUT,0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RunDir dir;
    // The name "data" is none of the default file names, so without --kind the guess has to come
    // from the contents.
    dir.write("data", c.file);
    for (const bool guess : {false, true}) {
      std::vector<std::string> args = {"dump", "data", "--csv"};
      if (!guess) args.insert(args.end(), {"--kind", c.kind});
      const RunResult r = util(dir, args);
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_EQ(r.out, c.csv);
    }
    // The same through a pipe, whose size nothing tells.
    const RunResult r = through_shell(dir, "cat data | " + util_command() + " dump /dev/stdin --csv");
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, c.csv);
  }
}

// A stream is read once, as it comes: the records before a fault are printed, and the fault is
// the one a file of those bytes has. A FIFO waits for its writer.
TEST(UtilDumpTest, AStreamIsReadAsItComes) {
  // The cases share this directory and its input files. The FIFO case creates a file named fifo in
  // it, so another case that makes a FIFO needs a different name.
  RunDir dir;
  const Bytes compact = compact_file();
  // Cutting 3 bytes from 80 leaves 77. The length word of record 2 ends at byte 44, so 33 bytes
  // follow it: the whole 32-byte payload but only 1 byte of the trailing length word. The record
  // still counts as torn, since it needs 36.
  dir.write("torn", Bytes(compact.begin(), compact.end() - 3));
  const Bytes list = list_file();
  // 40 bytes are two whole list records and half of a third. The cut at 30 bytes below leaves 26
  // after the first length word, so not even one compact record is complete.
  dir.write("list40", Bytes(list.begin(), list.begin() + 40));
  dir.write("short", Bytes(compact.begin(), compact.begin() + 30));
  dir.write("data", full_file());
  struct Case {
    const char* name;
    std::string command;  // in the run directory; UTIL stands for the tool
    int exit_status;
    std::string out_starts;
    std::string err;
  };
  // In the FIFO case the whole `mkfifo ... && { ... }` list runs in the background. The tool
  // starts after about 0.1 s, when the FIFO should exist, while data is written only after 0.3 s,
  // so the tool must wait for its writer. An empty out_starts matches any output.
  const Case cases[] = {
      {"a torn compact file", "cat torn | UTIL dump /dev/stdin --csv", 1,
       "record,kpos,gfnu,ispx,enlo_cm1,d1nu,d2nu,d3nu,spare\n1,4128,",
       "/dev/stdin: not a compact line file (fort.12): record 2 (byte 40): length word 32 but only 33 bytes follow "
       "it\n"},
      {"a list cut inside a record", "cat list40 | UTIL dump /dev/stdin --csv", 1,
       "record,wavelength_nm,species,gf,loggf,elo_cm1,damp1,damp2,damp3,select,ispx\n1,",
       "/dev/stdin: not a packed line list (fort.11): size 40 bytes is not a multiple of 16\n"},
      {"a first record cut short", "cat short | UTIL dump /dev/stdin", 1, "",
       "/dev/stdin: cannot tell what this file is: not a sequential record file (record 1 (byte 0): length word "
       "32 but only 26 bytes follow it) and not a packed line list (size 30 bytes is not a multiple of 16)\n"},
      {"an empty pipe", "UTIL dump /dev/stdin < /dev/null | cat", 0, "",
       "note: /dev/stdin is empty, no records (--kind K prints the column names of kind K)\n"},
      {"a FIFO written later", "mkfifo fifo && { sleep 0.3; cat data > fifo; } & sleep 0.1; UTIL dump fifo --csv", 0,
       "record,wlout_nm,enlod_cm1,enupd_cm1,text64,wlvacd_nm,ispx,d1,d2,d3,tag,loggf,spcode,enlo_cm1,gf,species\n1,"
       "500.125,", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command = c.command;
    // Only the first UTIL is replaced, so a command must name the tool exactly once. Without it,
    // find gives npos and replace throws.
    command.replace(command.find("UTIL"), 4, util_command());
    const RunResult r = through_shell(dir, command);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    // An empty err means that standard error must be empty, so the tool's prefix is added only
    // where a message is expected.
    EXPECT_EQ(r.err, c.err.empty() ? "" : "linex-util dump: " + c.err);
  }
  // A file of the same bytes says the same.
  const RunResult r = util(dir, {"dump", "torn", "--csv"});
  EXPECT_EQ(r.err, "linex-util dump: torn: not a compact line file (fort.12): record 2 (byte 40): length word 32 "
                   "but only 33 bytes follow it\n");
}

// The aligned table: fixed human formats, right-aligned numbers; --limit stops early.
TEST(UtilDumpTest, AlignedTableAndLimit) {
  // The list holds four records, and the limit must end the table after the second. Here the
  // numbers are rounded for reading: 1000.00055 becomes 1000.001. The infinite damping value is
  // right-aligned in its column like the rest.
  RunDir dir;
  dir.write("fort.11", list_file());
  const RunResult r = util(dir, {"dump", "fort.11", "--limit", "2"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out,
            "  record  wavelength_nm  species           gf    loggf      elo_cm1       damp1       damp2"
            "       damp3  select  ispx\n"
            "       1      499.99992  26.01     1.0000e-01   -1.000     1000.001   1.000e+08   1.000e-05"
            "   0.000e+00       1   152\n"
            "       2      500.00017  99.02     1.0000e+00    0.000        0.000   0.000e+00   0.000e+00"
            "         inf       0   591\n");
}

// An empty file: the header row only (so CSV readers get their columns), a note on standard
// error. Without --kind the default file names tell the kind.
TEST(UtilDumpTest, EmptyFiles) {
  const std::string compact_csv = "record,kpos,gfnu,ispx,enlo_cm1,d1nu,d2nu,d3nu,spare\n";
  const std::string hint = " (--kind K prints the column names of kind K)";
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::string out;
    std::string err_hint;
  };
  // An empty file has no contents to guess from, so the kind comes from --kind or from a default
  // name. The last case has neither: no columns can be chosen, standard output stays empty and the
  // note gains the hint. All of these still exit with 0.
  const Case cases[] = {
      {"fort.12", {"--csv"}, compact_csv, ""},
      {"lines.bin", {"--kind", "compact", "--csv"}, compact_csv, ""},
      {"fort.14", {"--csv"},
       "record,wlout_nm,enlod_cm1,enupd_cm1,text64,wlvacd_nm,ispx,d1,d2,d3,tag,loggf,spcode,enlo_cm1,gf,species\n", ""},
      {"fort.11", {"--csv"}, "record,wavelength_nm,species,gf,loggf,elo_cm1,damp1,damp2,damp3,select,ispx\n", ""},
      {"fort.93", {}, "record  field           value\n", ""},
      {"lines.bin", {"--csv"}, "", hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write(c.name, {});
    std::vector<std::string> args = {"dump", c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = util(dir, args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "linex-util dump: note: " + c.name + " is empty, no records" + c.err_hint + "\n");
  }
}

// A file that is not what it is read as: exit 1, the reason on standard error, nothing printed.
TEST(UtilDumpTest, FilesOfTheWrongKind) {
  Bytes bad_trailer = compact_file();
  // The last four bytes are the trailing length word of record 2. Changing it to 33 leaves record
  // 1 whole and makes the two length words of record 2 disagree.
  store_i32(bad_trailer.data() + bad_trailer.size() - 4, 33);
  Bytes negative = full_file();
  store_i32(negative.data(), -8);
  const Bytes compact = compact_file();
  // 24 bytes of a record are its length word and 20 bytes of payload, which gives the count in the
  // expected message.
  const Bytes cut_short(compact.begin(), compact.begin() + 24);
  // A size of 17 bytes rules out a packed list, and the length word of 1000 rules out a sequential
  // record, so the guess must give both reasons.
  Bytes unknown_length(17, 0);
  store_i32(unknown_length.data(), 1000);
  struct Case {
    const char* name;
    Bytes file;
    const char* kind;  // "" guesses
    std::string message;
  };
  // The case "records of another size" is 2 x 48 = 96 bytes, a multiple of 16, so by size alone it
  // could pass as a packed list. The expected message shows that whole framed records take
  // precedence in the guess.
  const Case cases[] = {
      {"list of 17 bytes", Bytes(17, 0), "list",
       "data: not a packed line list (fort.11): size 17 bytes is not a multiple of 16"},
      {"neither kind", unknown_length, "",
       "data: cannot tell what this file is: not a sequential record file (record 1 (byte 0): length word "
       "1000 but only 13 bytes follow it) and not a packed line list (size 17 bytes is not a multiple of 16)"},
      {"trailing length word differs", bad_trailer, "compact",
       "data: not a compact line file (fort.12): record 2 (byte 40): length word 32 before the payload but 33 "
       "after it"},
      {"last record cut short", concat({compact, cut_short}),
       "", "data: not a compact line file (fort.12): record 3 (byte 80): length word 32 but only 20 bytes follow it"},
      {"bytes after the last record", concat({full_file(), Bytes(2, 0)}), "full",
       "data: not a full line file (fort.14): record 2 (byte 232): only 2 bytes left for a length word"},
      {"full records read as compact", full_file(), "compact",
       "data: not a compact line file (fort.12): record 1 (byte 0): payload of 224 bytes, expected 32"},
      {"compact records read as full", compact_file(), "full",
       "data: not a full line file (fort.14): record 1 (byte 0): payload of 32 bytes, expected 224"},
      {"header of the wrong size", framed(Bytes(2000, 0)), "header",
       "data: not a run header file (fort.93): record 1 (byte 0): payload of 2000 bytes, expected 2848 or 2856"},
      {"records of another size", concat({framed(Bytes(40, 0)), framed(Bytes(40, 0))}), "",
       "data: a sequential record file whose first record has a payload of 40 bytes, which is none of the "
       "kinds dump reads"},
      {"negative length word", negative, "full",
       "data: not a full line file (fort.14): record 1 (byte 0): negative length word -8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write("data", c.file);
    std::vector<std::string> args = {"dump", "data"};
    if (*c.kind != '\0') args.insert(args.end(), {"--kind", c.kind});
    const RunResult r = util(dir, args);
    EXPECT_EQ(r.exit_status, 1);
    // Only the beginning of the message is compared, so further text may follow the reason.
    EXPECT_EQ(r.err.rfind("linex-util dump: " + c.message, 0), 0u) << r.err;
    // Some of these files start with good records, yet no row may appear: a regular file is
    // refused before anything is printed. A stream differs, since its good records are already out
    // when the fault is met.
    EXPECT_EQ(r.out, "");
  }
}

TEST(UtilDumpTest, UnreadableFiles) {
  RunDir dir;
  // The directory must exist for the second half of this test, so a failed mkdir ends it here.
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  RunResult r = util(dir, {"dump", "missing"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "linex-util dump: cannot read missing: No such file or directory\n");
  // On Linux a directory can be opened for reading and fails only when read, so it needs its own
  // answer. Naming the kind leaves nothing to guess, and the refusal must still be about the
  // directory, not about a bad or empty list.
  r = util(dir, {"dump", "sub", "--kind", "list"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "linex-util dump: cannot read sub: is a directory\n");
}

}  // namespace
}  // namespace linex::testing
