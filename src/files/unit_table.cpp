/*
 * Walks the run's units in a fixed order, closing data units before console channels.
 */
#include "files/unit_table.h"

#include "files/error_numbers.h"

namespace linex {

void UnitTable::close_all() {
  for (Unit* u : all()) {
    if (u->close() != 0) u->fail(kErrClose);
  }
}

void UnitTable::close_all_quietly() {
  for (Unit* u : all()) (void)u->close();
}

bool UnitTable::data_file_is(const struct stat& st) const {
  // The console channels are left out: a file only they opened gives false.
  for (const Unit* u : {&line_list, &compact, &full, &header}) {
    if (u->opened_regular_file(st)) return true;
  }
  return false;
}

}  // namespace linex
