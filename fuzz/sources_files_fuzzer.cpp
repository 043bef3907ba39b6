// Fuzzes the reading of the files `linex-util sources` reads that a user, a full disk or a planted
// file may damage: the whole input is read as a list's sources file (its tables, every record's
// source, its binding to a list of 16-byte records) and as a BibTeX file. Each read either refuses
// with DataError naming the file, or gives what the bytes hold: records whose input and set lie in
// the tables; BibTeX entries that stand in the text as they were given, each opening with '@'.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "linex-util/common/bibtex.h"
#include "linex-util/common/errors.h"
#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/sources_file.h"
#include "scratch_directory.h"

namespace {

using linex::fuzzing::check;
using namespace linex::util;

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

void fuzz_sources_file(const linex::fuzzing::ScratchDirectory& dir, const std::string& bytes) {
  const std::string path = dir.file("list.sources");
  dir.write("list.sources", bytes.data(), bytes.size());
  try {
    const SourcesFile file(path);
    const SourcesTables& t = file.tables();
    for (const RecordSource& r : file.records(0, file.binding().records)) {
      check(r.input < t.inputs.size(), "a record's input lies in the table of inputs");
      check(r.set == kNoCitations || r.set < t.sets.size(), "a record's set lies in the table of sets");
    }
    // Against a list of as many records as the file says, all zero: refused or not, never more.
    const std::string zeros(static_cast<std::size_t>(std::min<std::uint64_t>(file.binding().bytes, 1 << 16)), '\0');
    dir.write("list", zeros.data(), zeros.size());
    (void)binding_problem(file.binding(), InputFile(dir.file("list")), 0, UINT64_MAX);
  } catch (const DataError& e) {
    check(starts_with(e.what(), path) || starts_with(e.what(), "cannot read " + dir.file("list")),
          "a sources file refused names the file");
  }
}

void fuzz_bibtex(const std::string& text) {
  try {
    for (const BibEntry& e : bibtex_entries(text, "refs.bib")) {
      check(!e.key.empty() && starts_with(e.text, "@"), "an entry has a key and opens with @");
      check(text.find(e.text) != std::string::npos, "an entry stands in the file as it was given");
    }
  } catch (const DataError& e) {
    check(starts_with(e.what(), "refs.bib:"), "a BibTeX file refused names the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const linex::fuzzing::ScratchDirectory dir;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz_sources_file(dir, bytes);
  fuzz_bibtex(bytes);
  return 0;
}
