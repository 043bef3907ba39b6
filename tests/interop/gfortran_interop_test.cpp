// The line files linex writes, read by a Fortran program with plain sequential unformatted
// reads (tests/interop/read_lines.f90, compiled here with gfortran), hold exactly the values
// linex-util dump reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/csv_fields.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

// gfortran from PATH, or "" when there is none.
std::string find_gfortran() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/gfortran";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The whitespace-separated fields of one output line of read_lines, with each [bracketed]
// text as one field (without the brackets).
std::vector<std::string> fortran_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
    } else if (line[i] == '[') {
      const std::size_t end = line.find(']', i);
      fields.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      fields.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return fields;
}

// The data rows of dump --csv output.
std::vector<std::vector<std::string>> dump_rows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = lines_of(csv);
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(*util::split_csv_line(lines[i]));
  return rows;
}

enum class Type { kInt, kFloat, kDouble, kText };

// Compares one value as the type it has in the record: the same binary value, whatever the
// decimal text.
void expect_same(Type type, const std::string& fortran, const std::string& dumped, const std::string& what) {
  switch (type) {
    case Type::kInt:
      EXPECT_EQ(std::stol(fortran), std::stol(dumped)) << what;
      break;
    case Type::kFloat:
      EXPECT_EQ(std::strtof(fortran.c_str(), nullptr), std::strtof(dumped.c_str(), nullptr))
          << what << ": " << fortran << " vs " << dumped;
      break;
    case Type::kDouble:
      EXPECT_EQ(std::strtod(fortran.c_str(), nullptr), std::strtod(dumped.c_str(), nullptr))
          << what << ": " << fortran << " vs " << dumped;
      break;
    case Type::kText:
      EXPECT_EQ(fortran, dumped) << what;
      break;
  }
}

TEST(GfortranInteropTest, FortranReadsWhatDumpReports) {
  const std::string gfortran = find_gfortran();
  if (gfortran.empty()) GTEST_SKIP() << "gfortran is not installed";

  RunDir dir;
  RunOptions compile;
  compile.program = gfortran;
  compile.args = {"-o", "read_lines", std::string(LINEX_SOURCE_DIR) + "/tests/interop/read_lines.f90"};
  RunResult r = dir.run(compile);
  ASSERT_EQ(r.exit_status, 0) << r.err;

  // The bundled sample's window 500..520 nm, in air.
  r = util(dir, {"init", ".", "--wlbeg", "500", "--wlend", "520", "--resolution", "500000"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  r = util(dir, {"pack", std::string(LINEX_SOURCE_DIR) + "/examples/sample_lines.csv", "fort.11"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  r = dir.run();
  ASSERT_EQ(r.exit_status, 0) << r.err;

  RunOptions read;
  read.program = dir.file("read_lines");
  const RunResult fortran = dir.run(read);
  ASSERT_EQ(fortran.exit_status, 0) << fortran.out << fortran.err;
  const RunResult compact = util(dir, {"dump", "fort.12", "--csv"});
  const RunResult full = util(dir, {"dump", "fort.14", "--csv"});
  ASSERT_EQ(compact.exit_status, 0) << compact.err;
  ASSERT_EQ(full.exit_status, 0) << full.err;

  std::vector<std::vector<std::string>> c_lines, f_lines;
  for (const std::string& line : lines_of(fortran.out)) {
    const auto fields = fortran_fields(line);
    ASSERT_FALSE(fields.empty());
    (fields[0] == "C" ? c_lines : f_lines).emplace_back(fields.begin() + 1, fields.end());
  }
  const auto c_rows = dump_rows(compact.out);
  const auto f_rows = dump_rows(full.out);
  ASSERT_GT(c_rows.size(), 100u);
  ASSERT_EQ(c_lines.size(), c_rows.size());
  ASSERT_EQ(f_lines.size(), f_rows.size());

  // record, kpos, gfnu, ispx, enlo, d1nu, d2nu, d3nu, spare: the same order in both.
  const Type compact_types[] = {Type::kInt,   Type::kInt,   Type::kFloat, Type::kInt,  Type::kFloat,
                                Type::kFloat, Type::kFloat, Type::kFloat, Type::kFloat};
  for (std::size_t i = 0; i < c_rows.size(); ++i) {
    ASSERT_EQ(c_lines[i].size(), std::size(compact_types));
    ASSERT_EQ(c_rows[i].size(), std::size(compact_types));
    for (std::size_t f = 0; f < std::size(compact_types); ++f) {
      expect_same(compact_types[f], c_lines[i][f], c_rows[i][f], "compact record " + std::to_string(i + 1));
    }
  }
  // record, wlout, enlod, enupd, text64, wlvacd, ispx, d1, d2, d3, tag, loggf, spcode, enlo, gf;
  // the Fortran line ends with the count of nonzero spare slots, dump's row with the species
  // named from ispx (no stored value).
  const Type full_types[] = {Type::kInt,   Type::kDouble, Type::kDouble, Type::kDouble, Type::kText,
                             Type::kDouble, Type::kInt,   Type::kFloat,  Type::kFloat,  Type::kFloat,
                             Type::kText,  Type::kFloat,  Type::kFloat,  Type::kFloat,  Type::kFloat};
  for (std::size_t i = 0; i < f_rows.size(); ++i) {
    ASSERT_EQ(f_lines[i].size(), std::size(full_types) + 1);
    ASSERT_EQ(f_rows[i].size(), std::size(full_types) + 1);
    for (std::size_t f = 0; f < std::size(full_types); ++f) {
      expect_same(full_types[f], f_lines[i][f], f_rows[i][f], "full record " + std::to_string(i + 1));
    }
    EXPECT_EQ(f_lines[i].back(), "0") << "full record " << i + 1;
  }
}

}  // namespace
}  // namespace linex::testing
