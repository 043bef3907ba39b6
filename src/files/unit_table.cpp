/*
 * Closes the run's units in the order all() lists them.
 */
#include "files/unit_table.h"

#include "files/error_numbers.h"

namespace linex {

void UnitTable::close_all() {
  for (Unit* u : all()) {
    // fail() never returns, so the loop stops here.
    if (u->close() != 0) u->fail(kErrClose);
  }
}

void UnitTable::close_all_quietly() {
  for (Unit* u : all()) (void)u->close();
}

}  // namespace linex
