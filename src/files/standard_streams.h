// Start-up care of the standard descriptors.
#pragma once

namespace linex {

// If descriptor 0, 1 or 2 is closed, occupies it with /dev/null opened read only, so that no data
// file opened later can land on it (console lines would otherwise be written into that file),
// while writes to it still fail as writes to a closed descriptor do (EBADF).
void reserve_standard_descriptors();

}  // namespace linex
