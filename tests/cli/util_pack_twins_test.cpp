// linex-util pack on real-shaped VALD extracts and NIST tables through the binary: the same
// invented transitions in every layout, unit and medium pack to the same lines; compressed and
// Windows-edited twins pack to the same bytes; a VALD extract and a NIST table of the same lines
// merge without doubling them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "format/line_records.h"
#include "linex-util/readers/air_seam.h"
#include "support/line_list_fixtures.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

constexpr double kCm1PerEv = 8065.543937;

// Invented transitions, in vacuum nm and cm^-1; four of them in the overlap just below and above
// 200 nm, where an air extract lists vacuum values, then air values.
struct Transition {
  const char* species;  // as VALD writes it
  const char* element;  // as NIST does
  int spectrum;
  double vacuum_nm;
  double loggf;
  double lower_cm1;
  double rad, stark, waals;  // as VALD writes them
};
const Transition kTransitions[] = {
    {"Fe 2", "Fe", 2, 199.96, -1.234, 8391.956, 8.480, -6.530, -7.880},
    {"Fe 2", "Fe", 2, 199.99, -0.512, 7955.299, 8.400, -6.500, -7.850},
    {"Ni 2", "Ni", 2, 200.01, -2.110, 8393.902, 8.560, -6.450, -7.810},
    {"Fe 2", "Fe", 2, 200.05, -1.870, 3117.460, 8.210, -6.610, -7.900},
    {"Mg 1", "Mg", 1, 285.29636, 0.258, 0.0, 8.690, -5.770, 237.247},
    {"Mg 1", "Mg", 1, 517.41247, -0.386, 21850.405, 7.990, -5.440, -7.270},
    {"Fe 2", "Fe", 2, 517.04686, -1.100, 23317.633, 8.500, -6.530, -7.880},
    {"Ti 1", "Ti", 1, 655.60337, -1.150, 11640.193, 7.870, -6.070, 284.261},
    {"Ca 2", "Ca", 2, 866.45203, -0.723, 13650.190, 8.190, -5.540, -7.470},
};
constexpr std::size_t kCount = sizeof kTransitions / sizeof kTransitions[0];

double upper_cm1(const Transition& t) { return t.lower_cm1 + 1.0e7 / t.vacuum_nm; }

// How an extract writes its wavelengths and energies.
struct Layout {
  const char* name;
  bool stellar;
  bool long_layout;
  bool air;
  const char* wavelength_unit;  // "A", "nm" or "cm^-1"
  bool energy_in_ev;
};

std::string format(const char* pattern, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, v);
  return buf;
}

// A wavelength as the extract lists it: air from 200 nm of vacuum wavelength on.
std::string listed_wavelength(const Layout& l, const Transition& t) {
  const double nm = l.air && t.vacuum_nm >= 200.0 ? util::vacuum_to_air(t.vacuum_nm) : t.vacuum_nm;
  if (std::string(l.wavelength_unit) == "A") return format("%11.4f", nm * 10.0);
  if (std::string(l.wavelength_unit) == "nm") return format("%11.5f", nm);
  return format("%11.4f", 1.0e7 / nm);
}

std::string energy(const Layout& l, double cm1) {
  return l.energy_in_ev ? format("%8.4f", cm1 / kCm1PerEv) : format("%10.3f", cm1);
}

std::string vald_extract(const Layout& l, std::span<const Transition> transitions = kTransitions) {
  std::string out;
  const std::string wl = std::string(l.air ? "WL_air(" : "WL_vac(") + l.wavelength_unit + ")";
  const std::string e = l.energy_in_ev ? "(eV)" : "(cm^-1)";
  if (l.stellar) {
    out += "  1990.00000,  9000.00000, " + format("%6.0f", static_cast<double>(transitions.size())) +
           ",   1234, 1.0, Wavelength region, lines selected, lines processed, Vmicro\n";
  }
  if (l.long_layout) {
    out += std::string("                                                                    Lande factors        "
                       "Damping parameters\n") +
           "Elm Ion      " + wl + "   log gf* E_low" + e + " J lo  E_up" + e +
           " J up  lower  upper   mean   Rad.  Stark   Waals\n";
  } else {
    out += std::string("                                                                    Damping parameters   "
                       "Lande  Central\n") +
           "Spec Ion      " + wl + "   Excit" + e + " Vmic log gf*   Rad.   Stark   Waals   factor  depth  Reference\n";
  }
  for (const Transition& t : transitions) {
    std::string species = std::string("'") + t.species + "',";
    species.resize(14, ' ');
    const std::string damping = format("%6.3f,", t.rad) + format("%6.3f,", t.stark) + format("%8.3f,", t.waals);
    if (l.long_layout) {
      out += species + listed_wavelength(l, t) + "," + format("%7.3f,", t.loggf) + energy(l, t.lower_cm1) + ", 2.5," +
             energy(l, upper_cm1(t)) + ", 1.5, 1.320, 1.340, 1.330," + damping + "\n";
      out += "'  LS                               3d6.(5D).4s b4F'\n"
             "'  LS                              3d6.(5D).4p z4D*'\n"
             "'_          QX02   QX02   QX03   QX03   QX03   QX03 " +
             std::string(t.element) + "'\n";
    } else {
      out += species + listed_wavelength(l, t) + "," + energy(l, t.lower_cm1) + ", 1.0," + format("%7.3f,", t.loggf) +
             damping + "  1.330, 0.400, '   5 wl:QX14   5 QX14   8 gf:QX08   5 QX14 " + t.element + "'\n";
    }
  }
  return out + vald_closing(l.stellar, l.stellar);
}

// A NIST table of several spectra with air wavelengths (from 200 to 2000 nm of vacuum
// wavelength), Ritz wavelengths where no observed one is given.
std::string nist_table(bool with_extra_line) {
  std::string out =
      "element,sp_num,obs_wl_air(nm),unc_obs_wl,ritz_wl_air(nm),unc_ritz_wl,Aki(s^-1),fik,S(a.u.),log_gf,Acc,"
      "Ei(cm-1),Ek(cm-1),conf_i,term_i,J_i,conf_k,term_k,J_k,g_i,g_k,Type,tp_ref,line_ref\n";
  std::size_t k = 0;
  for (const Transition& t : kTransitions) {
    const double nm = t.vacuum_nm >= 200.0 ? util::vacuum_to_air(t.vacuum_nm) : t.vacuum_nm;
    const std::string wl = "\"" + format("%.5f", nm) + "\"";
    const bool observed = k++ % 2 == 0;
    out += "\"" + std::string(t.element) + "\",\"" + std::to_string(t.spectrum) + "\"," + (observed ? wl : "\"\"") +
           ",\"\"," + wl + ",\"0.0002\",\"\",\"\",\"\",\"" + format("%.3f", t.loggf) + "\",\"C\",\"" +
           format("%.3f", t.lower_cm1) + "\",\"" + format("%.3f", upper_cm1(t)) +
           "\",\"\",\"\",\"\",\"\",\"\",\"\",\"4\",\"6\",\"\",\"QZ001\",\"QZ002\"\n";
  }
  if (with_extra_line) {
    out += "\"Cr\",\"1\",\"520.60370\",\"\",\"\",\"\",\"\",\"\",\"\",\"0.019\",\"B\",\"7593.160\",\"26796.280\","
           "\"\",\"\",\"\",\"\",\"\",\"\",\"7\",\"9\",\"\",\"\",\"\"\n";
  }
  return out;
}

// Packs `content` as `name` with `options` after it; the output's bytes.
Bytes pack_one(const std::string& name, const std::string& content, const std::vector<std::string>& options = {}) {
  return pack_text(name, content, options).list;
}

// Every way an extract writes its wavelengths (Angstrom, nm, cm^-1; air or vacuum) and its
// energies (eV, cm^-1), in both layouts.
const Layout kLayouts[] = {
    {"stellar, short, vacuum, A, cm^-1", true, false, false, "A", false},
    {"stellar, short, air, A, eV", true, false, true, "A", true},
    {"stellar, short, air, nm, cm^-1", true, false, true, "nm", false},
    {"all, short, vacuum, cm^-1, eV", false, false, false, "cm^-1", true},
    {"all, long, air, A, cm^-1", false, true, true, "A", false},
    {"stellar, long, air, nm, eV", true, true, true, "nm", true},
    {"all, long, vacuum, nm, eV", false, true, false, "nm", true},
};

// Every layout, unit and medium of an extract packs the same transitions to the same lines:
// the same species, gf and damping entries; the wavelength and the lower energy within one step
// of their scales, where writing them in another unit rounds them. Across 200 nm too.
TEST(UtilPackTwinsTest, ValdExtractsInEveryUnitPackAlike) {
  const auto& layouts = kLayouts;
  const std::vector<PackedLine> reference = packed_records(pack_one("ref.vald", vald_extract(layouts[0])));
  ASSERT_EQ(reference.size(), kCount);
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const std::vector<PackedLine> got = packed_records(pack_one("in.vald", vald_extract(l)));
    ASSERT_EQ(got.size(), reference.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_LE(std::abs(got[i].iwl - reference[i].iwl), 1);
      EXPECT_EQ(got[i].ispc, reference[i].ispc);
      EXPECT_EQ(got[i].ixgf, reference[i].ixgf);
      EXPECT_LE(std::abs(got[i].ixen - reference[i].ixen), 1);
      EXPECT_EQ(got[i].ixd1, reference[i].ixd1);
      EXPECT_EQ(got[i].ixd2, reference[i].ixd2);
      EXPECT_EQ(got[i].ixd3, reference[i].ixd3);
    }
  }
}

// gzip-compressed and Windows-edited twins (and a last line without its end) pack byte for byte
// like the plain file, for every kind of input, also through standard input.
TEST(UtilPackTwinsTest, CompressedAndWindowsTwinsPackToTheSameBytes) {
  const std::string csv = "wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3\n500.1,26.00,-1,1000,1e8,1e-5,1e-7\n";
  const std::pair<const char*, std::string> inputs[] = {
      {"vald", vald_extract({"", true, false, true, "A", true})},
      {"nist", nist_table(true)},
      {"nist, H alpha", kNistHAlphaTable},
      {"moog", "Invented lines\n  5001.863      26.0     3.881    -0.010    -7.550\n5018.440 26.1 2.891 -1.350\n"},
      {"turbospectrum", "'  26.000            '    1       1\n'Fe I    '\n"
                        "  4800.648  4.120 -1.029  -7.550    2.0  1.0E+08 'x' 'x' 0.0 1.0 'Fe I  LS'\n"},
      {"csv", csv},
  };
  for (const auto& [kind, text] : inputs) {
    SCOPED_TRACE(kind);
    const std::vector<std::string> options =
        text == kNistHAlphaTable ? std::vector<std::string>{"--species", "1.00"} : std::vector<std::string>{};
    const Bytes plain = pack_one("in", text, options);
    ASSERT_FALSE(plain.empty());
    std::string unended = with_crlf(text);
    unended.resize(unended.size() - 2);
    for (const std::string& twin : {with_crlf(text), unended, gzip_of(text), gzip_of(unended)}) {
      EXPECT_TRUE(pack_one("in.gz", twin, options) == plain);
    }
    RunDir dir;
    dir.write_text("in.gz", gzip_of(with_crlf(text)));
    RunOptions o;
    o.program = LINEX_UTIL_BINARY;
    o.args = {"pack", "-", "out"};
    o.args.insert(o.args.end(), options.begin(), options.end());
    o.stdin_file = "in.gz";
    const RunResult r = dir.run(o);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(dir.read("out") == plain);
  }
}

// A VALD extract and a NIST table of the same lines (the table first or second) pack to the
// lines of the first input and the table's own line; the later input's copies are counted. With
// --keep-duplicates both are kept.
TEST(UtilPackTwinsTest, ValdAndNistMergeWithoutDuplicates) {
  const std::string extract = vald_extract({"", true, false, true, "A", false});
  const Bytes vald_only = pack_one("star.vald", extract);
  const Bytes nist_only = pack_one("nist.csv", nist_table(true));
  ASSERT_EQ(vald_only.size(), kCount * PackedLine::kSize);
  ASSERT_EQ(nist_only.size(), (kCount + 1) * PackedLine::kSize);

  RunDir dir;
  dir.write_text("star.vald", extract);
  dir.write_text("nist.csv", nist_table(true));
  RunResult r = util(dir, {"pack", "star.vald", "nist.csv", "out"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  std::vector<PackedLine> merged = packed_records(dir.read("out"));
  ASSERT_EQ(merged.size(), kCount + 1);
  // The VALD lines with their damping, and the chromium line only the table holds.
  std::vector<PackedLine> want = packed_records(vald_only);
  const std::vector<PackedLine> table = packed_records(nist_only);
  for (const PackedLine& l : table) {
    if (l.species_row() == packed_records(pack_one("cr.csv", "wavelength_nm,species,loggf,elo_cm1\n520,24.00,0,0\n"))[0].species_row()) {
      want.insert(std::find_if(want.begin(), want.end(), [&](const PackedLine& v) { return v.iwl > l.iwl; }), l);
    }
  }
  ASSERT_EQ(want.size(), merged.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(merged[i].iwl, want[i].iwl) << i;
    EXPECT_EQ(merged[i].ixd1, want[i].ixd1) << i;
  }
  EXPECT_NE(r.out.find("left out 9 lines of nist.csv that an earlier input holds too (same species, lower-level "
                       "energy within packing precision, wavelength within one step; --keep-duplicates keeps them)\n"),
            std::string::npos)
      << r.out;

  r = util(dir, {"pack", "nist.csv", "star.vald", "out"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(dir.read("out") == nist_only);
  EXPECT_NE(r.out.find("left out 9 lines of star.vald that an earlier input holds too"), std::string::npos) << r.out;

  r = util(dir, {"pack", "star.vald", "nist.csv", "out", "--keep-duplicates"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir.read("out").size(), (2 * kCount + 1) * PackedLine::kSize);
  EXPECT_EQ(r.out.find("left out"), std::string::npos) << r.out;
}

// The same transitions in two extracts that write them in other units, media and layouts pack
// once, for every pair: also where writing the lower energy in eV with four decimals moves it to
// the neighbouring entry of the value table (Co I, 5075.788 cm^-1 = 0.6293 eV: 5081.5957 and
// 5069.909 cm^-1 packed) or, near 0, several entries away (C I, 16.400 cm^-1 = 0.0020 eV). Lines
// of one species a step apart with other lower energies stay two.
TEST(UtilPackTwinsTest, SharedLinesPackOnceInEveryPairOfUnits) {
  std::vector<Transition> transitions(std::begin(kTransitions), std::end(kTransitions));
  transitions.insert(transitions.begin(), {"C 1", "C", 1, 165.7379, -1.130, 16.400, 8.600, -5.530, -7.660});
  transitions.insert(transitions.begin() + 5, {"Co 1", "Co", 1, 200.0575, -2.600, 5075.788, 8.000, -6.000, -7.800});
  for (std::size_t a = 0; a < std::size(kLayouts); ++a) {
    for (std::size_t b = a + 1; b < std::size(kLayouts); ++b) {
      SCOPED_TRACE(std::string(kLayouts[a].name) + " + " + kLayouts[b].name);
      RunDir dir;
      dir.write_text("a.vald", vald_extract(kLayouts[a], transitions));
      dir.write_text("b.vald", vald_extract(kLayouts[b], transitions));
      const RunResult r = util(dir, {"pack", "a.vald", "b.vald", "out"});
      ASSERT_EQ(r.exit_status, 0) << r.err;
      EXPECT_EQ(dir.read("out").size(), transitions.size() * PackedLine::kSize);
      EXPECT_NE(r.out.find("left out " + std::to_string(transitions.size()) + " lines of b.vald that an earlier input"),
                std::string::npos)
          << r.out;
    }
  }

  RunDir dir;
  const std::string header = "wavelength_nm,species,loggf,elo_cm1\n";
  // 500 nm and a step of the scale (5e-7) further with energies two entries or more than 1 cm^-1
  // away; 1000 nm and two steps further with the same energy.
  dir.write_text("a.csv", header + "500,26.00,-1,1000\n500,26.00,-1,0\n1000,26.00,-1,1000\n");
  dir.write_text("b.csv", header + "500.00025,26.00,-1,1004.6\n500.00025,26.00,-1,1.2\n1000.001,26.00,-1,1000\n");
  const RunResult r = util(dir, {"pack", "a.csv", "b.csv", "out"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir.read("out").size(), 6 * PackedLine::kSize);
  EXPECT_EQ(r.out.find("left out"), std::string::npos) << r.out;
}

// Options an input does not use are named in a note.
TEST(UtilPackTwinsTest, OptionsThatDoNotApplySaySo) {
  RunDir dir;
  dir.write_text("star.vald", vald_extract({"", true, false, true, "A", true}));
  dir.write_text("nist.csv", nist_table(false));
  dir.write_text("list.csv", "wavelength_nm,species,loggf,elo_cm1\n520,24.00,0,0\n");
  const RunResult r = util(dir, {"pack", "star.vald", "nist.csv", "list.csv", "out", "--air", "--species", "26.01"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  for (const char* note :
       {"read 9 lines from star.vald (VALD extract stellar, short layout, WL_air(A))\n"
        "  note: --air not used: the extract's column labels say whether it is in air or vacuum\n"
        "  note: --species not used: the extract names the species of each line\n",
        "  note: --air not used: the table's column names say whether it is in air or vacuum\n"
        "  note: --species not used: the table names the spectrum of each line (element, sp_num)\n",
        "read 1 line from list.csv (CSV)\n"
        "  note: --species not used: the list names the species of each line\n"}) {
    EXPECT_NE(r.out.find(note), std::string::npos) << note << "\n" << r.out;
  }
  // Every option a MOOG list does not use, each in its note, in the order of the reader's reasons.
  dir.write_text("lines.moog", "title\n  5001.863      26.0     3.881    -0.010\n");
  const RunResult moog = util(dir, {"pack", "lines.moog", "out", "--species-convention", "tenths",
                                    "--keep-multiplet-totals", "--species", "26.01", "--air"});
  ASSERT_EQ(moog.exit_status, 0) << moog.err;
  EXPECT_NE(moog.out.find("(MOOG line list, fixed columns, air wavelengths above 200 nm)\n"
                          "  note: --air not used: the list is in air (above 200 nm) unless --vacuum\n"
                          "  note: --species not used: the list names the species of each line\n"
                          "  note: --keep-multiplet-totals not used: only NIST tables hold rows for whole multiplets\n"
                          "  note: --species-convention not used: it is for the species column of pack's CSV\n"
                          "packed 1 line"),
            std::string::npos)
      << moog.out;
}

}  // namespace
}  // namespace linex::testing
