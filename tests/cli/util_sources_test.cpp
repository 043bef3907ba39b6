// Where each packed line came from, through the binaries: pack writes LIST.sources beside the
// list, the same bytes each time, each record with the input and line it was read from (a line
// left out takes its origin with it, a list read in halves numbers its lines as one pass would).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linex-util/run_files/sources_file.h"
#include "support/csv_fields.h"
#include "support/line_list_fixtures.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

using util::RecordSource;
using util::SourcesFile;

const char* const kCsvHeader = "wavelength_nm,species,loggf,elo_cm1\n";

// The (input, line) of every record of the sources file beside `list`.
std::vector<std::pair<std::uint32_t, std::uint64_t>> origins(const RunDir& dir, const std::string& list) {
  const SourcesFile file(dir.file(list + ".sources"));
  std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
  for (const RecordSource& r : file.records(0, file.binding().records)) out.emplace_back(r.input, r.line);
  return out;
}

TEST(UtilSourcesTest, PackRecordsEachLinesInputAndLine) {
  RunDir dir;
  // Out of wavelength order, a line without log gf left out (line 4); the second input repeats a line of the
  // first (left out as a duplicate) and brings one of its own.
  dir.write_text("a.csv", std::string(kCsvHeader) + "500.2,26.00,-1.0,1000\n500.1,26.00,-1.0,2000\n"
                                                    "500.3,26.00,,0\n\n500.0,22.00,-2.0,0\n");
  dir.write_text("b.csv", std::string(kCsvHeader) + "500.4,20.00,-1.0,0\n500.1,26.00,-1.0,2000\n");
  const RunResult r = util(dir, {"pack", "a.csv", "b.csv", "fort.11"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  using O = std::pair<std::uint32_t, std::uint64_t>;
  EXPECT_EQ(origins(dir, "fort.11"), (std::vector<O>{{0, 6}, {0, 3}, {0, 2}, {1, 2}}));

  const SourcesFile file(dir.file("fort.11.sources"));
  ASSERT_EQ(file.tables().inputs.size(), 2u);
  EXPECT_EQ(file.tables().inputs[1].path, "b.csv");
  EXPECT_EQ(file.tables().inputs[1].conventions,
            "vacuum wavelengths in nm, lower-level energies in cm^-1, log gf, damping as gamma, species codes with "
            "the stage in hundredths");
  EXPECT_EQ(file.tables().inputs[1].size, dir.read("b.csv").size());
  EXPECT_EQ(util::hex_digest(file.tables().inputs[1].sha256), util::hex_digest(util::sha256_of(text_of(dir.read("b.csv")))));

  // The same pack again: the same bytes.
  const Bytes first = dir.read("fort.11.sources");
  ASSERT_EQ(util(dir, {"pack", "a.csv", "b.csv", "fort.11"}).exit_status, 0);
  EXPECT_EQ(dir.read("fort.11.sources"), first);
}

// The lines the merge leaves out by its other rules take their origins along: a total of two
// lines of another input (b.csv line 2, the gf of a.csv's lines 2 and 3 together) and a line an
// input gives twice (a.csv line 5).
TEST(UtilSourcesTest, ATotalAndARepeatLeftOutHaveNoRecord) {
  RunDir dir;
  dir.write_text("a.csv", std::string(kCsvHeader) + "500.100,26.00,-1.0,1000\n500.104,26.00,-1.0,1000\n"
                                                    "500.300,22.00,-2.0,0\n500.300,22.00,-2.0,0\n");
  dir.write_text("b.csv", std::string(kCsvHeader) + "500.102,26.00,-0.69897,1000\n500.400,20.00,-1.0,0\n");
  const RunResult r = util(dir, {"pack", "a.csv", "b.csv", "fort.11"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("left out 1 line of Fe I in b.csv, the total of the 2 components a.csv gives"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("left out 1 line that a.csv gives twice"), std::string::npos) << r.out;
  using O = std::pair<std::uint32_t, std::uint64_t>;
  EXPECT_EQ(origins(dir, "fort.11"), (std::vector<O>{{0, 2}, {0, 3}, {0, 4}, {1, 3}}));
}

// A CSV of some megabytes is read in two halves at once: its lines keep their numbers.
TEST(UtilSourcesTest, AListReadInHalvesNumbersItsLinesAsOnePass) {
  RunDir dir;
  std::string csv = kCsvHeader;
  const int n = 160000;  // about 9 MB with the padding below: read in halves
  for (int i = 0; i < n; ++i) {
    // Falling wavelengths: the k-th record comes from the line n + 1 - k.
    csv += std::to_string(900.0 - i * 0.002) + ",26.00,-1.000000000000000,1000.00000000000000000000000\n";
  }
  dir.write_text("big.csv", csv);
  const RunResult r = util(dir, {"pack", "big.csv", "fort.11"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto got = origins(dir, "fort.11");
  ASSERT_EQ(got.size(), static_cast<std::size_t>(n));
  EXPECT_NE(SourcesFile(dir.file("fort.11.sources")).tables().inputs[0].conventions, "");  // through the halves
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].second, static_cast<std::uint64_t>(n + 1 - static_cast<int>(k))) << "record " << k;
  }
}

// check reads the list's sources file: whole and describing this list, or a problem; none is
// only a note.
TEST(UtilSourcesTest, CheckVerifiesTheSourcesAgainstTheList) {
  struct Case {
    const char* what;
    void (*change)(const RunDir& dir);
    int status;
    const char* finding;
  };
  const Case cases[] = {
      {"as packed", [](const RunDir&) {}, 0, "ok       ./fort.11.sources: the sources of all 3 records of ./fort.11"},
      {"a record changed",
       [](const RunDir& dir) {
         Bytes list = dir.read("fort.11");
         list[PackedLine::kSize + 4] ^= 1;
         dir.write("fort.11", list);
       },
       1, "problem  ./fort.11.sources: does not describe ./fort.11: records 1 to 3 are not those"},
      {"a record more",
       [](const RunDir& dir) {
         Bytes list = dir.read("fort.11");
         dir.write("fort.11", concat(list, Bytes(list.end() - PackedLine::kSize, list.end())));
       },
       1, "the list holds 64 bytes, the list the sources describe 48 (3 records)"},
      {"cut short", [](const RunDir& dir) { dir.resize("fort.11.sources", 80); }, 1, "problem  ./fort.11.sources: cut short"},
      {"none", [](const RunDir& dir) { std::remove(dir.file("fort.11.sources").c_str()); }, 0,
       "note     ./fort.11: no sources file (./fort.11.sources)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    ASSERT_EQ(util(dir, {"init", ".", "--wlbeg", "500", "--wlend", "501", "--resolution", "500000"}).exit_status, 0);
    dir.write_text("a.csv", std::string(kCsvHeader) + "500.2,26.00,-1.0,1000\n500.1,26.00,-1.0,2000\n500.0,22.00,-2.0,0\n");
    ASSERT_EQ(util(dir, {"pack", "a.csv", "fort.11", "--force"}).exit_status, 0);
    c.change(dir);
    const RunResult r = util(dir, {"check"});
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
  }
}

// A VALD extract in air (Å, eV) with its references, and a CSV of a line of its own: the run
// of the window 500..501 nm takes all four lines (their wavelengths in air, as the run writes
// them).
const std::string kExtract =
    "  5000.00000,  5010.00000,      3,   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro\n"
    "                                                                    Damping parameters   Lande  Central\n"
    "Spec Ion       WL_air(A)   Excit(eV) Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference\n"
    "'Fe 1',       5001.8630,   3.8810, 1.0, -0.010, 8.270,-5.570, -7.550,  1.400, 0.600, "
    "'   1 wl:K07   2 gf:BWL   1 K07   1 K07   1 K07   1 K07   1 K07 Fe'\n"
    "'Ce 2',       5003.0000,   1.0000, 1.0, -1.000, 8.000,-6.000, -7.500,  1.000, 0.500, "
    "'  17 wl:gf:MC  17 gf:gf:MC  17 gf:MC Ce+'\n"
    "'Fe 1',       5005.7110,   3.8840, 1.0, -0.180, 8.390,-5.480, 382.255,  1.200, 0.550, '   1 wl:K07   2 gf:BWL Fe'\n"
    "* oscillator strengths were scaled by the solar isotopic ratios.\n"
    " References:\n"
    "  1. K07: Kurucz 2007, Fe lines\n"
    "  2. BWL: Blackwell et al.\n"
    " 17. Ce 2: DREAM data\n";

// A BibTeX file as VALD mails it: one entry per code, text between them.
const std::string kBib =
    "% This file was created by VALD\n"
    "@ARTICLE{K07,\n   author = {{Kurucz}, R.~L.},\n    title = \"{Fe lines}\",\n     year = 2007\n}\n\n"
    "@article{BWL, author={Blackwell}, title={{Fe I} oscillator strengths}}\n"
    "@misc{UNUSED, note={not cited}}\n";

// The run directory: the extract and the CSV packed, linex run once.
void make_sourced_run(const RunDir& dir) {
  ASSERT_EQ(util(dir, {"init", ".", "--wlbeg", "500", "--wlend", "501", "--resolution", "500000"}).exit_status, 0);
  dir.write_text("star.vald", kExtract);
  dir.write_text("more.csv", std::string(kCsvHeader) + "500.5,22.00,-2.0,100\n");
  dir.write_text("refs.bib", kBib);
  const RunResult pack = util(dir, {"pack", "star.vald", "more.csv", "fort.11", "--force"});
  ASSERT_EQ(pack.exit_status, 0) << pack.err;
  ASSERT_EQ(dir.run().exit_status, 0);
}

TEST(UtilSourcesTest, TheFormsOfARunsSources) {
  RunDir dir;
  make_sourced_run(dir);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"sources", "--csv"},
       "reference,text,lines,quantities\n"
       "K07,\"K07: Kurucz 2007, Fe lines\",2,wavelength log_gf radiative_damping stark_damping waals_damping lande\n"
       "BWL,BWL: Blackwell et al.,2,lower_energy\n"
       "gf:MC,Ce 2: DREAM data,1,wavelength lower_energy log_gf\n",
       ""},
      {{"sources", "--lines", "--csv"},
       "record,wavelength_nm,species,input,input_line,wavelength_ref,lower_energy_ref,upper_energy_ref,log_gf_ref,"
       "radiative_damping_ref,stark_damping_ref,waals_damping_ref,lande_ref,lower_lande_ref,upper_lande_ref,line_ref\n"
       "1,500.1862528701809,Fe I,star.vald,4,K07,BWL,,K07,K07,K07,K07,K07,,,\n"
       "2,500.30005965578187,Ce II,star.vald,5,gf:MC,gf:MC,,gf:MC,,,,,,,\n"
       "3,500.36035022282044,Ti I,more.csv,2,,,,,,,,,,,\n"
       "4,500.57104899448524,Fe I,star.vald,6,K07,BWL,,,,,,,,,\n",
       ""},
      {{"sources", "--bib", "refs.bib"},
       "@ARTICLE{K07,\n   author = {{Kurucz}, R.~L.},\n    title = \"{Fe lines}\",\n     year = 2007\n}\n\n"
       "@article{BWL, author={Blackwell}, title={{Fe I} oscillator strengths}}\n\n",
       "linex-util sources: refs.bib has no entry for gf:MC (cited by 1 line)\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = util(dir, c.args);
    EXPECT_EQ(r.exit_status, 0) << c.args.back() << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  // dump --sources adds the same columns to each record, of the list and of the full line file.
  const auto rows = [](const std::string& csv) {
    std::vector<std::vector<std::string>> out;
    std::size_t at = 0;
    for (std::size_t end; (end = csv.find('\n', at)) != std::string::npos; at = end + 1) {
      std::vector<std::string> fields = util::split_csv_line(csv.substr(at, end - at)).value();
      out.emplace_back(fields.end() - 13, fields.end());  // input, input_line, 11 references
    }
    return out;
  };
  const RunResult lines = util(dir, {"sources", "--lines", "--csv"});
  const RunResult full = util(dir, {"dump", "fort.14", "--sources", "--csv"});
  ASSERT_EQ(full.exit_status, 0) << full.err;
  EXPECT_EQ(rows(full.out), rows(lines.out));
  const RunResult list = util(dir, {"dump", "fort.11", "--sources", "--csv"});
  ASSERT_EQ(list.exit_status, 0) << list.err;
  EXPECT_EQ(rows(list.out), rows(lines.out));  // the run took every line of the list

  const RunResult table = util(dir, {"sources"});
  EXPECT_EQ(table.exit_status, 0) << table.err;
  EXPECT_NE(table.out.find("1 line of 4 cites no reference"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("Ce 2: DREAM data"), std::string::npos) << table.out;
  // The inputs, each named with its size and the digest sha256sum prints.
  const std::string star = text_of(dir.read("star.vald"));
  EXPECT_NE(table.out.find("  star.vald (VALD extract stellar, short layout, WL_air(A)): 3 lines; " +
                           std::to_string(star.size()) + " bytes, SHA-256 " + util::hex_digest(util::sha256_of(star))),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("    oscillator strengths scaled by the solar isotopic ratios\n"), std::string::npos);
}

// Nothing is guessed: no sources file, one that no longer describes the list, line files that
// hold more than the run's lines or other lines.
TEST(UtilSourcesTest, WhatCannotBeToldIsAnError) {
  struct Case {
    const char* what;
    void (*change)(const RunDir& dir);
    std::string err;
    std::string out;  // a part of standard output
  };
  const Case cases[] = {
      {"no sources file", [](const RunDir& dir) { std::remove(dir.file("fort.11.sources").c_str()); },
       "fort.11 has no sources file (./fort.11.sources)", ""},
      {"the list packed again from another input",
       [](const RunDir& dir) {
         ASSERT_EQ(util(dir, {"pack", "more.csv", "other.11"}).exit_status, 0);
         std::rename(dir.file("other.11").c_str(), dir.file("fort.11").c_str());
       },
       "./fort.11.sources does not describe ./fort.11", ""},
      {"a second run of the same window",
       [](const RunDir& dir) { ASSERT_EQ(dir.run().exit_status, 0); },
       "records 1 to 4 of the full line file cannot be placed", "5,500.1862528701809,Fe I,star.vald,4"},
      {"another list's lines",
       [](const RunDir& dir) {
         Bytes full = dir.read("fort.14");
         full[4 + 112] ^= 1;  // ISPX of the first record
         dir.write("fort.14", full);
       },
       "./fort.14 does not hold the lines of ./fort.11 in the run's window: record 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    make_sourced_run(dir);
    c.change(dir);
    const RunResult r = util(dir, {"sources", "--lines", "--csv"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
}

// NIST's tp_ref and line_ref, and a CSV's reference column, through a packed list's window.
TEST(UtilSourcesTest, NistAndCsvReferencesInAListsWindow) {
  RunDir dir;
  dir.write_text("h.csv", kNistHAlphaTable);
  dir.write_text("more.csv", "wavelength_nm,species,loggf,elo_cm1,reference\n656.0,26.00,-1.0,1000,\"Smith, 2020\"\n"
                             "656.1,26.00,-1.0,2000,\n");
  ASSERT_EQ(util(dir, {"pack", "h.csv", "more.csv", "fort.11", "--species", "1.00"}).exit_status, 0);
  const RunResult r = util(dir, {"sources", "fort.11", "--window", "655.9", "656.2", "--csv"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "reference,text,lines,quantities\n\"Smith, 2020\",,1,line\n");
  const RunResult h = util(dir, {"sources", "fort.11", "--window", "656.3", "657", "--csv"});
  EXPECT_EQ(h.exit_status, 0) << h.err;
  // The seven components cite T7771 for their transition probabilities.
  EXPECT_EQ(h.out.substr(h.out.find('\n') + 1), "T7771,,7,log_gf\n");
}

// Extracts whose oscillator strengths were scaled by isotopic ratios merged with ones that were
// not: a warning first, naming them; none when they agree or do not say.
TEST(UtilSourcesTest, MergedScalingsThatDifferAreWarnedOf) {
  RunDir dir;
  std::string not_scaled = kExtract;
  not_scaled.replace(not_scaled.find("were scaled"), 11, "were NOT scaled");
  std::string silent = kExtract;
  silent.erase(silent.find("* oscillator"), silent.find(" References") - silent.find("* oscillator"));
  dir.write_text("a.vald", kExtract);
  dir.write_text("b.vald", not_scaled);
  dir.write_text("c.vald", silent);
  const std::string warning =
      "warning: the oscillator strengths of a.vald were scaled by isotopic ratios and those of b.vald were not: "
      "the merged list counts isotopic lines wrongly\n";
  const RunResult differ = util(dir, {"pack", "a.vald", "c.vald", "b.vald", "out"});
  ASSERT_EQ(differ.exit_status, 0) << differ.err;
  EXPECT_EQ(differ.out.substr(0, warning.size()), warning);
  const RunResult agree = util(dir, {"pack", "a.vald", "c.vald", "out"});
  ASSERT_EQ(agree.exit_status, 0) << agree.err;
  EXPECT_EQ(agree.out.find("warning"), std::string::npos) << agree.out;
}

// A campaign: the union over its done runs, each line with its run; runs not done are counted.
TEST(UtilSourcesTest, ACampaignsSourcesAreTheUnionOfItsDoneRuns) {
  RunDir dir;
  dir.write_text("star.vald", kExtract);
  ASSERT_EQ(util(dir, {"pack", "star.vald", "list.11"}).exit_status, 0);
  ASSERT_EQ(util(dir, {"campaign", "init", "c", "--list", "list.11", "--wlbeg", "499", "--wlend", "503", "--step", "2",
                       "--resolution", "500000"})
                .exit_status,
            0);
  ASSERT_EQ(util(dir, {"campaign", "run", "c", "--task", "0", "--tasks", "2"}).exit_status, 0);
  // Run 000000 (499..501 nm) is done; 000001 is not.
  const RunResult r = util(dir, {"sources", "--campaign", "c", "--lines", "--csv"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "linex-util sources: 1 run of 2 not done, not in these sources\n");
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')).rfind("run,record,wavelength_nm,species,input,input_line,", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n000000,1,500.1862528701809,Fe I,star.vald,4,K07,BWL,"), std::string::npos) << r.out;

  ASSERT_EQ(util(dir, {"campaign", "run", "c"}).exit_status, 0);
  const RunResult all = util(dir, {"sources", "--campaign", "c", "--csv"});
  EXPECT_EQ(all.exit_status, 0) << all.err;
  EXPECT_EQ(all.err, "");
  // Each run takes the lines from 1 nm below its window to 1 nm above: all three are in both.
  EXPECT_NE(all.out.find("\ngf:MC,Ce 2: DREAM data,2,wavelength lower_energy log_gf\n"), std::string::npos) << all.out;
}

}  // namespace
}  // namespace linex::testing
