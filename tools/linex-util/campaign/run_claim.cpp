/*
 * Takes and probes the lock that marks a run as claimed; the RunClaim owns the open file, and with
 * it the lock.
 */
#include "linex-util/campaign/run_claim.h"

#include "system/run_lock.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"

namespace linex::util {

std::optional<RunClaim> RunClaim::take(const std::string& path) {
  FileHandle claim = open_in_place(path, InPlace::kKept);
  if (!claim.ok()) throw DataError("cannot claim the run: " + claim.failure(path));
  if (const int lock_err = lock_exclusive(claim.fd()); lock_err != 0) {
    // A conflict is an ordinary answer, not an error: another holder has the run, and the caller
    // can move on.
    if (lock_conflict(lock_err)) return std::nullopt;
    throw DataError("cannot claim the run: cannot lock " + system_message(path, lock_err));
  }
  return RunClaim(std::move(claim));
}

bool claim_held(const std::string& path) {
  const FileHandle claim = open_to_read(path);
  return claim.ok() && held_by_other(claim.fd());
}

}  // namespace linex::util
