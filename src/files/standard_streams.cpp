#include "files/standard_streams.h"

#include <fcntl.h>

#include <cerrno>

#include "system/posix_io.h"

namespace linex {

void reserve_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (posix::descriptor_flags(fd).error != EBADF) continue;
    const posix::Result spare = posix::open_file("/dev/null", O_RDONLY | O_NOCTTY, 0);
    // open() returns the lowest free descriptor, which is `fd` itself when the lower ones are
    // taken; anything else cannot serve and is given back.
    if (spare.ok() && spare.fd() != fd) (void)posix::close_fd(spare.fd());
  }
}

}  // namespace linex
