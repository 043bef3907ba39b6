/*
 * Sorts errno values of a failed open into error numbers; EACCES, EPERM and EROFS form the
 * permission group in both functions, and unlisted values become kErrOpenFailure.
 */
#include "files/system_errors.h"

#include <cerrno>

#include "files/error_numbers.h"

namespace linex {

int open_error_number(int err) {
  switch (err) {
    case ENOENT: return kErrFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrPermission;
    case ENXIO:
    case ENODEV: return kErrNoSuchDevice;
    case ENOTDIR:
    case ENAMETOOLONG: return kErrFileName;
    default: return kErrOpenFailure;
  }
}

bool is_permission_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace linex
