// The run's units: the four data units and the two console channels. Owned by the run's state.
#pragma once

#include <sys/stat.h>

#include <array>

#include "files/unit.h"

namespace linex {

struct UnitTable {
  Unit line_list;       // unit 11
  Unit compact;         // unit 12
  Unit full;            // unit 14
  Unit header;          // unit 93
  Unit default_output;  // console channel shown as unit -1
  Unit unit6;           // console channel unit 6

  // Closes every connected unit. The first one that fails to close (releasing its lock or
  // closing its file) raises error 28; the units after it stay connected for close_all_quietly().
  void close_all();

  // Closes every connected unit, ignoring failures.
  void close_all_quietly();

  // One of the four data units was opened on the regular file `st` describes.
  bool data_file_is(const struct stat& st) const;

 private:
  std::array<Unit*, 6> all() {
    return {&line_list, &compact, &full, &header, &default_output, &unit6};
  }
};

}  // namespace linex
