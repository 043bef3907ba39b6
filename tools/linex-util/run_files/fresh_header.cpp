/*
 * Builds a run header by storing its fields at their offsets in a zeroed buffer that RunHeader
 * then parses, and frames the header's bytes for writing.
 */
#include "linex-util/run_files/fresh_header.h"

#include <array>
#include <cmath>

#include "format/byte_order.h"
#include "format/record_frame.h"

namespace linex::util {

RunHeader fresh_header(double wlbeg, double wlend, double resolution, bool vacuum, std::int32_t nlines) {
  // The braces zero the buffer, which is what leaves the fields not stored below at zero.
  std::array<unsigned char, RunHeader::kReadSize> read_form{};
  unsigned char* p = read_form.data();
  store_i32(p + RunHeader::kNlines, nlines);
  store_i32(p + RunHeader::kIfvac, vacuum ? 1 : 0);
  store_f64(p + RunHeader::kWlbeg, wlbeg);
  store_f64(p + RunHeader::kWlend, wlend);
  store_f64(p + RunHeader::kResolu, resolution);
  // The resolution must not be 0. At 500,000 the ratio is 1.000002.
  store_f64(p + RunHeader::kRatio, 1.0 + 1.0 / resolution);
  store_f64(p + RunHeader::kRatiolg, std::log(1.0 + 1.0 / resolution));
  return RunHeader::from_read_form(read_form.data());
}

std::vector<unsigned char> header_file_bytes(const RunHeader& header) {
  return framed_record(header.bytes(), RunHeader::kWrittenSize);
}

}  // namespace linex::util
