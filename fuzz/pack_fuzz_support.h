// What the line-list harnesses share: one input packed in-process by `linex-util pack` (--format
// KIND and the options of its row of the table of readers) from a scratch file into a scratch
// output that holds a packed list before, and the guarantees checked after it:
//   - refused (DataError or UsageError): the output holds what it held, no other file is left,
//     and the message is readable (no control byte, bounded);
//   - packed: the output is whole 16-byte records sorted by IWL, each with a species and a gf,
//     and no other file is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "format/line_records.h"
#include "fuzz_support.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/readers/line_list_readers.h"
#include "scratch_directory.h"

namespace linex::fuzzing {

class PackHarness {
 public:
  // `harness`: the fuzz harness of a row of the table of readers, whose name (--format) and
  // options it packs with.
  explicit PackHarness(const char* harness) : row_(row_of(harness)) {
    silence_standard_output();
    // Two records a pack of anything but the same lines could not give back.
    PackedLine l{100, -10, 1, 2, 3, 4, 5};
    for (int i = 0; i < 2; ++i) {
      unsigned char record[PackedLine::kSize];
      l.encode(record);
      before_.append(reinterpret_cast<const char*>(record), sizeof record);
      l.iwl += 7;
    }
  }

  void run(const std::uint8_t* data, std::size_t size) {
    dir_.write("in", data, size);
    dir_.write("out", before_.data(), before_.size());
    unlink(dir_.file("out.sources").c_str());  // a pack before this one's
    bool refused = false;
    try {
      std::vector<std::string> args = {dir_.file("in"), dir_.file("out"), "--format", row_.name};
      args.insert(args.end(), row_.fuzz_options.begin(), row_.fuzz_options.end());
      util::kPackCommand.run(args);
    } catch (const util::DataError& e) {
      refused = true;
      check(readable_message(e.what()), "a refusal's message is readable");
    } catch (const util::UsageError& e) {
      refused = true;
      check(readable_message(e.what()), "a refusal's message is readable");
    }
    // A pack writes the list's sources file beside it; a refusal writes nothing.
    const std::vector<std::string> left = refused ? std::vector<std::string>{"in", "out"}
                                                  : std::vector<std::string>{"in", "out", "out.sources"};
    check(dir_.entries() == left, "no file but the sources is left beside the input and output");
    const std::string out = dir_.read("out");
    if (refused) {
      check(out == before_, "a refused input leaves the output as it was");
      return;
    }
    check(out.size() % PackedLine::kSize == 0, "the output is whole records");
    std::int32_t previous = INT32_MIN;
    for (std::size_t at = 0; at < out.size(); at += PackedLine::kSize) {
      const PackedLine l = PackedLine::decode(reinterpret_cast<const unsigned char*>(out.data()) + at);
      check(l.iwl >= previous, "the output is sorted by IWL");
      check(l.ispc != 0 && l.ixgf >= 1 && l.ixgf <= 32768, "every record has a species and a gf");
      previous = l.iwl;
    }
  }

 private:
  static const util::LineListReader& row_of(std::string_view harness) {
    for (const util::LineListReader& r : util::line_list_readers()) {
      if (harness == r.fuzz_harness) return r;
    }
    check(false, "the harness is a reader's");
    return util::line_list_readers().front();
  }

  const util::LineListReader& row_;
  ScratchDirectory dir_;
  std::string before_;
};

}  // namespace linex::fuzzing
