// The one place where an operating-system error code of a failed open becomes an error number.
// Every other operation has a single error number of its own (write 38, read 39, ...), named
// where it is raised.
#pragma once

namespace linex {

// Error number for a failed open(2) with errno `err`.
int open_error_number(int err);

// True when a failed read-write open should be retried read only.
bool is_permission_error(int err);

}  // namespace linex
