// Many runs of the real program over seeded random run directories, valid and broken: random
// windows and list sizes (0, incomplete records, unsorted runs of garbage), random value indexes
// and species codes, headers of random payload sizes and length words, split into sub-records or
// replaced by garbage, line files already holding records, and file size limits. Whatever it was
// given, every run must end with status 0 or an error number, never by a signal, and keep the
// guarantees of support/invariants.h; where the outcome follows from what was built, it must be
// that outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/run_header.h"
#include "support/invariants.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

constexpr int kCases = 200;
constexpr std::uint64_t kSeed = 0x6c696e6578;

class CaseMaker {
 public:
  explicit CaseMaker(std::uint64_t seed) : rng_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  std::uint32_t bits32() { return static_cast<std::uint32_t>(rng_()); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  Bytes garbage(std::size_t n) {
    Bytes b(n);
    for (auto& c : b) c = static_cast<unsigned char>(rng_());
    return b;
  }

  std::int16_t species_code() {
    switch (below(4)) {
      case 0: return static_cast<std::int16_t>(-10 * (1 + below(1005)) - below(10));  // mostly species
      case 1: return static_cast<std::int16_t>(below(32768));                         // not marked
      case 2: return -3510;                                                           // Fe I
      default: return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits32()));
    }
  }

  std::uint16_t value_index() {
    switch (below(4)) {
      case 0: return 0;
      case 1: return static_cast<std::uint16_t>(32768 + below(32768));  // beyond the table
      default: return static_cast<std::uint16_t>(10000 + below(20000));
    }
  }

  // A line list around `center_iwl`: sorted, or with stretches of garbage records, and sometimes
  // with an incomplete last record.
  Bytes line_list(std::int32_t center_iwl) {
    static constexpr std::size_t kSizes[] = {0, 1, 2, 3, 17, 600, 3000};
    const std::size_t count = chance(0.5) ? kSizes[below(7)] : static_cast<std::size_t>(below(1500));
    std::vector<std::int32_t> iwls;
    const int spread = 1 + below(400000);
    for (std::size_t i = 0; i < count; ++i) iwls.push_back(center_iwl - spread + below(2 * spread));
    std::sort(iwls.begin(), iwls.end());
    std::vector<PackedLine> lines;
    for (const std::int32_t iwl : iwls) {
      PackedLine l;
      l.iwl = iwl;
      l.ispc = species_code();
      l.ixen = value_index();
      l.ixgf = value_index();
      l.ixd1 = value_index();
      l.ixd2 = value_index();
      l.ixd3 = value_index();
      lines.push_back(l);
    }
    Bytes list = packed_list(lines);
    if (count > 0 && chance(0.15)) {  // a stretch of garbage records
      const std::size_t at = static_cast<std::size_t>(below(static_cast<int>(count))) * 16;
      const Bytes junk = garbage(16 * static_cast<std::size_t>(1 + below(20)));
      std::copy(junk.begin(), junk.begin() + static_cast<std::ptrdiff_t>(std::min(junk.size(), list.size() - at)),
                list.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (chance(0.15)) {  // an incomplete last record
      const Bytes part = garbage(static_cast<std::size_t>(1 + below(15)));
      list.insert(list.end(), part.begin(), part.end());
    }
    return list;
  }

  // A header file: mostly one valid record, otherwise of a random payload size, split into
  // sub-records, cut short, followed by more, or garbage.
  Bytes header(double wlbeg, double wlend) {
    HeaderSpec header_spec;
    header_spec.wlbeg = wlbeg;
    header_spec.wlend = wlend;
    header_spec.ifvac = chance(0.5) ? 0 : static_cast<std::int32_t>(bits32());
    header_spec.nlines = chance(0.8) ? below(100000) : static_cast<std::int32_t>(bits32());
    static constexpr double kResolutions[] = {500000.0, 100000.0, 1.0, 0.0, -3.0};
    header_spec.resolution = chance(0.8) ? kResolutions[below(2)] : kResolutions[below(5)];
    switch (below(8)) {
      case 0: header_spec.payload_size = below(4000); break;
      case 1: header_spec.payload_size = static_cast<std::int32_t>(RunHeader::kWrittenSize); break;
      default: break;
    }
    const Bytes payload = header_payload(header_spec);
    Bytes file;
    switch (below(10)) {
      case 0: {  // split into sub-records
        std::size_t at = 0;
        while (at < payload.size() || at == 0) {
          const std::size_t left = payload.size() - at;
          const std::size_t n = std::min(left, static_cast<std::size_t>(1 + below(1500)));
          const bool last = n == left;
          Bytes word(4);
          store_i32(word.data(), last ? static_cast<std::int32_t>(n) : -static_cast<std::int32_t>(n));
          file.insert(file.end(), word.begin(), word.end());
          file.insert(file.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                      payload.begin() + static_cast<std::ptrdiff_t>(at + n));
          file.insert(file.end(), word.begin(), word.end());
          at += n;
          if (last) break;
        }
        break;
      }
      case 1:  // cut short
        file = framed(payload);
        file.resize(static_cast<std::size_t>(below(static_cast<int>(file.size()) + 1)));
        break;
      case 2:  // a wrong leading length word
        file = framed(payload);
        store_le32(file.data(), chance(0.5) ? bits32() : static_cast<std::uint32_t>(below(6000)));
        break;
      case 3:
        file = garbage(static_cast<std::size_t>(below(6000)));
        break;
      case 4: {  // followed by another record
        file = framed(payload);
        const Bytes more = framed(garbage(static_cast<std::size_t>(below(3000))));
        file.insert(file.end(), more.begin(), more.end());
        break;
      }
      default:
        file = framed(payload);
    }
    return file;
  }

  // An old line file: whole framed records of random bytes, sometimes with a stray tail that a
  // killed run might have left, or cut inside its last record where the cut may leave what looks
  // like a length word (a payload of zeros).
  Bytes line_file(std::size_t payload) {
    Bytes file;
    const int records = chance(0.6) ? 0 : below(30);
    const bool zeros = chance(0.1);
    for (int i = 0; i < records; ++i) {
      const Bytes r = framed(zeros ? Bytes(payload, 0) : garbage(payload));
      file.insert(file.end(), r.begin(), r.end());
    }
    if (chance(0.05)) {
      const Bytes tail = garbage(static_cast<std::size_t>(1 + below(50)));
      file.insert(file.end(), tail.begin(), tail.end());
    } else if (records > 0 && chance(0.05)) {
      file.resize(file.size() - 1 - static_cast<std::size_t>(below(static_cast<int>(payload) + 7)));
    }
    return file;
  }

 private:
  std::mt19937_64 rng_;
};

TEST(Property, RandomRunsKeepTheGuarantees) {
  CaseMaker make(kSeed);
  int completed = 0;
  for (int i = 0; i < kCases; ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const double center_nm = make.uniform(300.0, 900.0);
    const std::int32_t center_iwl = iwl_of(center_nm);
    const double wlbeg = center_nm + make.uniform(-60.0, 60.0);
    const double wlend = wlbeg + (make.chance(0.9) ? make.uniform(0.0, 40.0) : make.uniform(-20.0, 0.0));

    RunDir dir;
    dir.write("fort.11", make.line_list(center_iwl));
    dir.write("fort.93", make.header(wlbeg, wlend));
    dir.write("fort.12", make.line_file(CompactLine::kSize));
    dir.write("fort.14", make.line_file(FullLineArea::kSize));
    RunOptions options;
    options.deadline_seconds = 30;
    const bool limited = make.chance(0.1);
    if (limited) options.file_size_limit = 1 + make.below(40000);

    const RunFiles before = read_run_files(dir.path());
    const Bytes list = dir.read("fort.11");
    const RunResult r = dir.run(options);
    const RunFiles after = read_run_files(dir.path());
    const std::map<std::int32_t, std::string> units = {
        {11, dir.file("fort.11")}, {12, dir.file("fort.12")}, {14, dir.file("fort.14")}, {93, dir.file("fort.93")}};
    EXPECT_EQ(run_invariant_violations(before, after, {r.exit_status, r.signal, r.err}, units), "");

    // Where the outcome follows from what was built: a torn line file ends the run at its
    // connect, then a header that cannot be read, then a line file holding records past NLINES,
    // then an empty line list; otherwise only a file size limit may stop it.
    const HeaderRead header = read_header_items(before.header, RunHeader::kReadSize);
    int expected = 0;
    std::int32_t expected_unit = 0;
    if (!whole_line_file(before.compact, CompactLine::kSize)) {
      expected = 24;
      expected_unit = 12;
    } else if (!whole_line_file(before.full, FullLineArea::kSize)) {
      expected = 24;
      expected_unit = 14;
    } else if (header.error != 0) {
      expected = header.error;
      expected_unit = 93;
    } else if (records_past_nlines(before.compact, CompactLine::kSize, before.header)) {
      expected = 32;
      expected_unit = 12;
    } else if (records_past_nlines(before.full, FullLineArea::kSize, before.header)) {
      expected = 32;
      expected_unit = 14;
    } else if (list.empty()) {
      expected = 36;
      expected_unit = 11;
    }
    if (expected != 0 || !limited) {
      EXPECT_EQ(r.exit_status, expected) << r.err;
      if (expected != 0) {
        const auto failure = reported_failure(r.err);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->unit, expected_unit);
      }
    } else {
      EXPECT_TRUE(r.exit_status == 0 || r.exit_status == 38) << r.exit_status << '\n' << r.err;
    }
    if (r.exit_status == 0) ++completed;
  }
  // The generator must keep producing runs that get all the way through.
  EXPECT_GE(completed, kCases / 3);
}

// The checker itself: each broken guarantee must be caught, and legitimate outcomes pass.
TEST(Property, TheCheckerCatchesEachBrokenGuarantee) {
  const Bytes old12 = framed(Bytes(32, 1));
  const Bytes old14 = framed(Bytes(224, 2));
  const Bytes c = framed(Bytes(32, 3));
  const Bytes f = framed(Bytes(224, 4));
  HeaderSpec header_spec;
  header_spec.nlines = 1;
  const Bytes old93 = framed(header_payload(header_spec));
  header_spec.nlines = 3;
  header_spec.payload_size = 2856;
  const Bytes new93 = framed(header_payload(header_spec));
  header_spec.nlines = 2;
  const Bytes one_more93 = framed(header_payload(header_spec));
  const RunFiles before{old12, old14, old93};
  const RunFiles two_lines{concat(concat(old12, c), c), concat(concat(old14, f), f), new93};
  const std::string report38 = "forrtl: No space left on device\n"
                               "forrtl: severe (38): error during write, unit 14, file /r/fort.14\nImage\n";
  const std::string report24 = "forrtl: severe (24): end-of-file during read, unit 93, file /r/fort.93\n";
  const std::string report38_93 = "forrtl: severe (38): error during write, unit 93, file /r/fort.93\n";
  const std::string report38_93_damaged = report38_93 + std::string(kDamagedFileLine);
  const std::string report24_12 = "forrtl: severe (24): end-of-file during read, unit 12, file /r/fort.12\n";
  const std::string report32_12 = "forrtl: severe (32): file holds records past NLINES, unit 12, file /r/fort.12\n";
  const RunFiles torn{concat(old12, Bytes(c.begin(), c.end() - 3)), old14, old93};
  const RunFiles uncounted{concat(old12, c), old14, old93};  // 2 compact records, NLINES 1
  const struct {
    const char* what;
    RunFiles after;
    RunEnd end;
    bool holds;
    const RunFiles* from = nullptr;  // the files before the run, when not `before`
  } cases[] = {
      {"completed with two lines", two_lines, {0, 0, ""}, true},
      {"failed after one compact record", {concat(old12, c), old14, old93}, {38, 0, report38}, true},
      {"failed before the header write", before, {24, 0, report24}, true},
      {"the header write failed, could not be undone, and says so", {old12, old14, {}}, {38, 0, report38_93_damaged}, true},
      {"the header write failed and emptied the header", {old12, old14, {}}, {38, 0, report38_93}, false},
      {"a torn line file refused", torn, {24, 0, report24_12}, true, &torn},
      {"a torn line file appended to", {concat(torn.compact, c), concat(old14, f), new93}, {0, 0, ""}, false, &torn},
      {"records past NLINES refused", uncounted, {32, 0, report32_12}, true, &uncounted},
      {"records past NLINES appended to", {concat(uncounted.compact, c), concat(old14, f), one_more93}, {0, 0, ""}, false, &uncounted},
      {"ended by a signal", before, {-1, 11, ""}, false},
      {"an exit status that is no error number", before, {5, 0, "forrtl: severe (5): x, unit 1, file y\n"}, false},
      {"a failure without a report", before, {38, 0, ""}, false},
      {"completed with a report", two_lines, {0, 0, report24}, false},
      {"completed with fewer full than compact records", {two_lines.compact, concat(old14, f), new93}, {0, 0, ""}, false},
      {"completed without advancing NLINES", {two_lines.compact, two_lines.full, framed(header_payload(HeaderSpec{}))}, {0, 0, ""}, false},
      {"half a full record", {concat(old12, c), concat(old14, Bytes(100, 4)), old93}, {38, 0, report38}, false},
      {"compact two records ahead", {concat(concat(old12, c), c), old14, old93}, {38, 0, report38}, false},
      {"old records taken back", {c, old14, old93}, {38, 0, report38}, false},
      {"header changed by a failed read", {old12, old14, new93}, {24, 0, report24}, false},
      {"report names the wrong file", before, {24, 0, "forrtl: severe (24): end-of-file during read, unit 93, file /x\n"}, false},
  };
  for (const auto& c2 : cases) {
    SCOPED_TRACE(c2.what);
    const std::string found =
        run_invariant_violations(c2.from != nullptr ? *c2.from : before, c2.after, c2.end, {{12, "/r/fort.12"}, {14, "/r/fort.14"}, {93, "/r/fort.93"}});
    EXPECT_EQ(found.empty(), c2.holds) << found;
  }
}

}  // namespace
}  // namespace linex::testing
