/*
 * Walks the line once, one field per turn of the loop, and records for each field a view and, at
 * the same index, whether it was quoted. Views point into the caller's line, except for fields
 * with doubled quotes, which are rebuilt one after another in a shared buffer. A false return
 * leaves the fields found so far in place.
 */
#include "linex-util/readers/field_splitter.h"

#include <cstring>

namespace linex::util {

bool FieldSplitter::split(std::string_view line) {
  fields_.clear();
  quoted_.clear();
  unescaped_.clear();
  // Unescaped fields are never longer than the line, so the storage does not move while the
  // views into it are made.
  unescaped_.reserve(line.size());
  const char* p = line.data();
  const char* const end = p + line.size();
  while (true) {
    while (p != end && is_blank(*p)) ++p;
    if (p != end && *p == syntax_.quote) {
      ++p;
      const char* start = p;
      bool doubled = false;
      while (true) {
        if (p == end) {
          if (!syntax_.open_quote_runs_to_line_end) return false;
          break;
        }
        if (*p == syntax_.quote) {
          if (p + 1 != end && p[1] == syntax_.quote) {
            doubled = true;
            p += 2;
            continue;
          }
          break;
        }
        ++p;
      }
      std::string_view field(start, static_cast<std::size_t>(p - start));
      if (p != end) ++p;  // the closing quote
      if (doubled) {
        const std::size_t at = unescaped_.size();
        // The scan stops at a lone quote, so quotes in here come in pairs and skipping the second
        // suffices: ab""c becomes ab"c.
        for (std::size_t i = 0; i < field.size(); ++i) {
          unescaped_ += field[i];
          if (field[i] == syntax_.quote) ++i;
        }
        field = std::string_view(unescaped_).substr(at);
      }
      fields_.push_back(field);
      quoted_.push_back(1);
      while (p != end && is_blank(*p)) ++p;
      if (p != end && *p != syntax_.delimiter) return false;
    } else {
      const void* d = std::memchr(p, syntax_.delimiter, static_cast<std::size_t>(end - p));
      const char* stop = d == nullptr ? end : static_cast<const char*>(d);
      const char* last = stop;
      while (last != p && (is_blank(last[-1]) || last[-1] == '\r')) --last;
      fields_.emplace_back(p, static_cast<std::size_t>(last - p));
      quoted_.push_back(0);
      p = stop;
    }
    // Tested before stepping over the delimiter, so a trailing one still yields an empty last
    // field: "a," gives two fields.
    if (p == end) break;
    ++p;  // the delimiter
  }
  return true;
}

}  // namespace linex::util
