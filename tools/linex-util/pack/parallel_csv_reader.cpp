#include "linex-util/pack/parallel_csv_reader.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>

#include "linex-util/common/errors.h"

namespace linex::util {

namespace {

// Below this, a second thread costs about as much as it saves.
constexpr std::uint64_t kSmallestHalved = 8u << 20;

// Reads the rows in bytes [begin, end) of the file into `part`, and into `lines` how many lines
// they are (the part numbers its lines from its own start); false when that failed (bad input or
// a read error).
bool read_part(const RowReader& reader, const std::string& path, std::uint64_t begin, std::uint64_t end,
               const std::string& name, LineCollector& part, std::size_t& lines) {
  try {
    LineSource rows(path, begin, end);
    part.begin_input(name, "");
    reader.read_rows(rows, part);
    lines = rows.line_number();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// All rows, in two halves at once when that pays.
void read_rows(const RowReader& reader, LineSource& source, const std::string& path, std::uint64_t smallest_halved,
               LineCollector& collector) {
  const std::optional<std::uint64_t> size = source.regular_file_size();
  const std::uint64_t start = source.offset();
  if (!size || *size < start || *size - start < smallest_halved || std::thread::hardware_concurrency() < 2) {
    reader.read_rows(source, collector);
    return;
  }
  // The second half starts after the end of the line that holds the middle byte.
  std::uint64_t split = *size;
  {
    LineSource probe(path, start + (*size - start) / 2, *size);
    std::string_view line;
    if (probe.next(line)) split = probe.offset();
  }

  LineCollector first;
  LineCollector second;
  bool second_ok = false;
  std::size_t first_lines = 0;
  std::size_t second_lines = 0;
  std::thread helper([&] { second_ok = read_part(reader, path, split, *size, source.name(), second, second_lines); });
  const bool first_ok = read_part(reader, path, start, split, source.name(), first, first_lines);
  helper.join();
  if (!first_ok || !second_ok) {
    reader.read_rows(source, collector);
    return;
  }
  // The parts' lines as lines of the whole input: behind its header, the second behind the first.
  const std::size_t header_lines = source.line_number();
  if (header_lines + first_lines + second_lines > UINT32_MAX) {
    throw DataError(source.name() + ": more than 4,294,967,295 lines");
  }
  collector.absorb(std::move(first), static_cast<std::uint32_t>(header_lines));
  collector.absorb(std::move(second), static_cast<std::uint32_t>(header_lines + first_lines));
}

}  // namespace

void read_rows_in_halves(const RowReader& reader, LineSource& source, const std::string& path,
                         LineCollector& collector) {
  read_rows_in_halves_from(kSmallestHalved, reader, source, path, collector);
}

void read_rows_in_halves_from(std::uint64_t smallest_halved, const RowReader& reader, LineSource& source,
                              const std::string& path, LineCollector& collector) {
  read_rows(reader, source, path, smallest_halved, collector);
  if (const std::optional<std::string> note = reader.closing_note(collector.tally().inputs.back().shortest_nm)) {
    collector.note(*note);
  }
}

}  // namespace linex::util
