#include "linex-util/campaign/run_claim.h"

#include <fcntl.h>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "system/posix_io.h"
#include "system/run_lock.h"

namespace linex::util {

std::optional<RunClaim> RunClaim::take(const std::string& path) {
  const posix::Result opened = posix::open_file(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (!opened.ok()) throw DataError("cannot claim the run: " + system_message(path, opened.error));
  const int fd = opened.fd();
  if (const int lock_err = lock_exclusive(fd); lock_err != 0) {
    (void)posix::close_fd(fd);
    if (lock_conflict(lock_err)) return std::nullopt;
    throw DataError("cannot claim the run: cannot lock " + system_message(path, lock_err));
  }
  return RunClaim(fd);
}

RunClaim::~RunClaim() {
  if (fd_ >= 0) (void)posix::close_fd(fd_);
}

bool claim_held(const std::string& path) {
  const posix::Result opened = posix::open_file(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
  if (!opened.ok()) return false;
  const bool held = held_by_other(opened.fd());
  (void)posix::close_fd(opened.fd());
  return held;
}

}  // namespace linex::util
