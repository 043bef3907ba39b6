// linex-util's command line: help, and usage errors (exit status 2, nothing written).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_dir.h"

namespace linex::testing {
namespace {

// Each case pins the start of the help text, line breaks and indentation included, so rewording or
// rewrapping a usage means changing its case here. What follows the pinned part, such as the
// description of the options, can change without failing the test.
TEST(UtilCommandsTest, Help) {
  struct Case {
    std::vector<std::string> args;
    const char* starts_with;
  };
  // The cases reach help by `help`, `help COMMAND`, `COMMAND --help` and `-h`. Help comes before
  // the check for required arguments: `plot x --help` succeeds though it has no -o, while
  // UsageErrors expects `plot f` to fail for the missing --output.
  const Case cases[] = {
      {{"help"}, "usage: linex-util COMMAND [ARGS...]\n\ncommands:\n  init     make a run directory"},
      {{"--help"}, "usage: linex-util COMMAND [ARGS...]\n"},
      {{"help", "pack"}, "usage: linex-util pack IN... OUT "},
      {{"pack", "--help"},
       "usage: linex-util pack IN... OUT [--format csv|vald|nist|moog|turbospectrum] [--air]\n"
       "                       [--vacuum] [--species Z.ss] [--species-convention hundredths|tenths]\n"
       "                       [--keep-duplicates] [--keep-multiplet-totals] [--force] [--allow-empty]\n\n"},
      {{"dump", "-h"}, "usage: linex-util dump FILE [--kind list|compact|full|header] [--csv] [--limit N] [--sources]\n"},
      {{"init", "--help"}, "usage: linex-util init DIR --wlbeg NM --wlend NM --resolution R"},
      {{"plot", "x", "--help"},
       "usage: linex-util plot FILE -o OUT.svg|OUT.png|OUT.pdf [--header HEADER] [--title TEXT]\n"},
      {{"check", "--help"}, "usage: linex-util check [DIR]\n"},
      {{"help", "repair"}, "usage: linex-util repair [DIR] [--dry-run] [--nlines-from-files]\n"},
      {{"sources", "--help"}, "usage: linex-util sources [DIR] [--csv] [--lines] [--bib FILE.bib]\n"},
      // What --step needs is shown as needed.
      {{"campaign", "init", "--help"},
       "usage: linex-util campaign init DIR --list FILE (--wlbeg NM --wlend NM --step NM --resolution R\n"
       "                                    | --windows FILE.csv [--resolution R])\n"},
  };
  for (const Case& c : cases) {
    RunDir dir;
    const RunResult r = util(dir, c.args);
    EXPECT_EQ(r.exit_status, 0) << c.args[0];
    // With a start position of 0, rfind can match at the very beginning or not at all, so the
    // result is 0 or npos. A usage that appears further down, after some other text, therefore
    // fails.
    EXPECT_EQ(r.out.rfind(c.starts_with, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// `campaign --help` (and so the man page) shows each campaign command's usage as that command's
// own --help does: an option added to one is in both.
TEST(UtilCommandsTest, TheCampaignOverviewHoldsEachCommandsUsage) {
  RunDir dir;
  const std::string overview = util(dir, {"campaign", "--help"}).out;
  for (const char* command : {"init", "run", "submit", "status"}) {
    SCOPED_TRACE(command);
    const std::string help = util(dir, {"campaign", command, "--help"}).out;
    // This has to stop the test rather than merely record a failure: the substr below starts at
    // offset 7 and would throw if the help were shorter than that.
    ASSERT_EQ(help.rfind("usage: ", 0), 0u) << help;
    // With the blank line's first break at index p, the length p - 6 taken from index 7 ends with
    // that break. For "usage: ab\n\n" p is 9, so three characters are taken: "ab\n". Keeping the
    // break makes the match fail if the overview's usage goes on where the command's own ends.
    // Without a blank line the count is huge, and substr stops at the end of the text.
    const std::string usage = help.substr(7, help.find("\n\n") - 6);  // without "usage: ", one line break kept
    // The usage is searched for as one block, so the overview must also break and indent its
    // continuation lines just as the command's own help does.
    EXPECT_NE(overview.find(usage), std::string::npos) << usage << "\nnot in\n" << overview;
  }
}

// The files the cases name, such as in.csv and f, are never created. A mistake on the command line
// must thus be reported before a missing input is, or the status and message would differ.
TEST(UtilCommandsTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    // An owning string rather than a pointer, since the init cases build theirs by appending
    // init_hint.
    std::string err;  // the whole of standard error
  };
  const std::string init_hint = "Try 'linex-util init --help'.\n";
  // Several values sit at an edge. 2147483648 is one more than the largest signed 32-bit integer.
  // The range -1e308 to 1e308 has finite ends, but its width of 2e308 overflows a double. The -1
  // after --limit or --wlbeg must be taken as the option's value, not as an unknown option. The
  // -ho case shows that letters are not split into -h and -o: the whole word is refused, and no
  // help is printed.
  const Case cases[] = {
      {{"frobnicate"}, "linex-util: unknown command 'frobnicate'\nTry 'linex-util help'.\n"},
      {{"help", "frobnicate"}, "linex-util help: unknown command 'frobnicate'\nTry 'linex-util help'.\n"},
      {{"pack", "in.csv"},
       "linex-util pack: missing argument: expected IN... OUT\nTry 'linex-util pack --help'.\n"},
      {{"pack", "a", "b", "--format", "xml"},
       "linex-util pack: option --format: 'xml' is none of csv, vald, nist, moog, turbospectrum\nTry 'linex-util pack --help'.\n"},
      {{"pack", "a", "-"},
       "linex-util pack: the output must be a file, not standard output\nTry 'linex-util pack --help'.\n"},
      {{"pack", "-", "-", "out"},
       "linex-util pack: standard input ('-') given twice\nTry 'linex-util pack --help'.\n"},
      {{"pack", "a", "b", "--species-convention", "tens"},
       "linex-util pack: option --species-convention: 'tens' is none of hundredths, tenths\n"
       "Try 'linex-util pack --help'.\n"},
      // A bad choice is named before a bad value, whatever their order.
      {{"pack", "a", "b", "--species", "26.1", "--species-convention", "tens"},
       "linex-util pack: option --species-convention: 'tens' is none of hundredths, tenths\n"
       "Try 'linex-util pack --help'.\n"},
      {{"pack", "a", "b", "--species", "26.1"},
       "linex-util pack: option --species: '26.1' is no species code with a place in the species table, such as "
       "26.01 for Fe II\nTry 'linex-util pack --help'.\n"},
      {{"dump", "f", "--kind", "blob"},
       "linex-util dump: option --kind: 'blob' is none of list, compact, full, header\n"
       "Try 'linex-util dump --help'.\n"},
      {{"dump", "f", "--kind"}, "linex-util dump: option --kind needs a value\nTry 'linex-util dump --help'.\n"},
      {{"dump", "f", "--csv=yes"}, "linex-util dump: option --csv takes no value\nTry 'linex-util dump --help'.\n"},
      {{"dump", "f", "--limit", "-1"},
       "linex-util dump: option --limit: must not be negative\nTry 'linex-util dump --help'.\n"},
      {{"init", "d", "--wlbeg", "500", "--resolution", "1e5"},
       "linex-util init: missing option --wlend\n" + init_hint},
      {{"init", "d", "--wlbeg=abc", "--wlend", "520", "--resolution", "1e5"},
       "linex-util init: option --wlbeg: 'abc' is not a finite number\n" + init_hint},
      {{"init", "d", "--wlbeg", "520", "--wlend", "500", "--resolution", "1e5"},
       "linex-util init: option --wlend: must be greater than --wlbeg\n" + init_hint},
      {{"init", "d", "--wlbeg", "-1", "--wlend", "500", "--resolution", "1e5"},
       "linex-util init: option --wlbeg: must be greater than 0\n" + init_hint},
      {{"init", "d", "--wlbeg", "500", "--wlend", "520", "--resolution", "0"},
       "linex-util init: option --resolution: must be greater than 0\n" + init_hint},
      {{"init", "d", "--wlbeg", "500", "--wlend", "520", "--resolution", "1e5", "--nlines", "1.5"},
       "linex-util init: option --nlines: '1.5' is not an integer\n" + init_hint},
      {{"init", "d", "--wlbeg", "500", "--wlend", "520", "--resolution", "1e5", "--nlines", "2147483648"},
       "linex-util init: option --nlines: must be between 0 and 2147483647\n" + init_hint},
      {{"init", "d", "--wlbeg", "1", "--wlbeg", "2"}, "linex-util init: option --wlbeg given twice\n" + init_hint},
      {{"plot", "f"}, "linex-util plot: missing option --output\nTry 'linex-util plot --help'.\n"},
      {{"plot", "f", "-x"}, "linex-util plot: unknown option -x\nTry 'linex-util plot --help'.\n"},
      {{"plot", "f", "-o", "p.svg", "--range", "657"},
       "linex-util plot: option --range needs MIN MAX (nm) or all\nTry 'linex-util plot --help'.\n"},
      {{"plot", "f", "-o", "p.svg", "--range", "657", "655.5"},
       "linex-util plot: option --range: MIN (657) must be below MAX (655.5)\nTry 'linex-util plot --help'.\n"},
      {{"plot", "f", "-o", "p.svg", "--range", "655", "nan"},
       "linex-util plot: option --range: 'nan' is not a finite number\nTry 'linex-util plot --help'.\n"},
      {{"plot", "f", "-o", "p.svg", "--range", "-1e308", "1e308"},
       "linex-util plot: option --range: MIN to MAX is too wide\nTry 'linex-util plot --help'.\n"},
      {{"plot", "f", "--range", "all", "-o", "p.svg", "--range", "all"},
       "linex-util plot: option --range given twice\nTry 'linex-util plot --help'.\n"},
      {{"plot", "f", "-o", "p.svg", "--range=655,657"},
       "linex-util plot: option --range takes MIN MAX (nm) or all\nTry 'linex-util plot --help'.\n"},
      {{"check", "a", "b"},
       "linex-util check: unexpected argument 'b': expected [DIR]\nTry 'linex-util check --help'.\n"},
      {{"check", "--dry-run"}, "linex-util check: unknown option --dry-run\nTry 'linex-util check --help'.\n"},
      {{"repair", "--dry-run=yes"},
       "linex-util repair: option --dry-run takes no value\nTry 'linex-util repair --help'.\n"},
      {{"repair", "a", "b", "--dry-run"},
       "linex-util repair: unexpected argument 'b': expected [DIR]\nTry 'linex-util repair --help'.\n"},
      // A campaign command's mistakes point to that command's help; a one-letter option takes its
      // value joined too (-j2), and joined to a flag it is no option.
      {{"campaign", "init", "c", "--list", "l", "--wlbeg", "400", "--wlend", "402", "--step", "1"},
       "linex-util campaign: missing option --resolution\nTry 'linex-util campaign init --help'.\n"},
      {{"campaign", "run", "c", "-jx"},
       "linex-util campaign: option --jobs: 'x' is not an integer\nTry 'linex-util campaign run --help'.\n"},
      {{"campaign", "run", "c", "-j0"},
       "linex-util campaign: option -j: must be between 1 and 1024\nTry 'linex-util campaign run --help'.\n"},
      {{"campaign", "run", "c", "-j"},
       "linex-util campaign: option -j needs a value\nTry 'linex-util campaign run --help'.\n"},
      {{"campaign", "status", "c", "-v"},
       "linex-util campaign: unknown option -v\nTry 'linex-util campaign status --help'.\n"},
      {{"campaign", "run"},
       "linex-util campaign: missing argument: expected DIR\nTry 'linex-util campaign run --help'.\n"},
      {{"campaign", "stop", "c"},
       "linex-util campaign: unknown command 'stop': init, run, submit or status\nTry 'linex-util campaign --help'.\n"},
      {{"plot", "f", "-ho"}, "linex-util plot: unknown option -ho\nTry 'linex-util plot --help'.\n"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so that an entry counted below can come from this command
    // alone.
    RunDir dir;
    const RunResult r = util(dir, c.args);
    EXPECT_EQ(r.exit_status, 2) << c.err;
    // Compared whole, so an extra warning, a second error or a lost hint fails the case too.
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // For the init cases this also shows that the directory d was not made before the options were
    // checked.
    EXPECT_EQ(directory_entries(dir.path()).size(), 0u) << c.err;
  }
  // With no arguments the tool prints the usage itself instead of a message with a hint. It is the
  // text `help` starts with, but on standard error and with status 2.
  RunDir dir;
  const RunResult r = util(dir, {});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err.rfind("usage: linex-util COMMAND [ARGS...]\n", 0), 0u);
}

// A name given on the command line reaches standard output escaped as standard error's messages
// are: its control bytes (an ESC that would retitle the terminal, a BEL, a CR that would hide
// what came before) are written out, so every line of a command's report reads as it is.
TEST(UtilCommandsTest, NamesOnStandardOutputAreEscaped) {
  // One directory serves all the commands, because the later ones work on what the earlier ones
  // leave there.
  RunDir dir;
  const std::string name = "n\x1b]0;T\x07\rX";
  // The escaped form is a backslash, an x and two upper-case hexadecimal digits, so the single CR
  // byte 0x0D becomes the four characters \x0D. Printable characters between the control bytes
  // stay as they are.
  const std::string shown = "n\\x1B]0;T\\x07\\x0DX";
  dir.write("list.11", packed_list(selected_lines(20)));
  const std::vector<std::string> window = {"--wlbeg", "400", "--wlend", "402", "--resolution", "3e5"};
  // The arguments are taken by value, so the window options are appended to a copy and `window`
  // can be used again.
  const auto with_window = [&](std::vector<std::string> args) {
    args.insert(args.end(), window.begin(), window.end());
    return args;
  };
  // The order matters: init makes the run directory whose fort.14 plot reads and which repair then
  // looks at, and campaign init makes the campaign that run and status need. The -c suffix gives
  // the campaign a directory of its own beside the run's.
  const std::vector<std::string> commands[] = {
      with_window({"init", name}),
      {"plot", name + "/fort.14", "-o", name + ".svg"},
      {"repair", name},
      with_window({"campaign", "init", name + "-c", "--list", "list.11", "--step", "1"}),
      {"campaign", "run", name + "-c"},
      {"campaign", "status", name + "-c"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const RunResult r = util(dir, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Needed beside the loop below, which would also pass if a command left the name out of its
    // report. The loop in turn catches a raw copy printed next to the escaped one.
    EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
    for (const char c : r.out) {
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 and count as
      // a control byte, but is 195 once cast. A line feed is the one byte below 0x20 let through,
      // so a tab fails as well.
      EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a raw control byte in " << r.out;
    }
  }
}

}  // namespace
}  // namespace linex::testing
