#include "files/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace linex {

void reserve_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int spare = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    // open() returns the lowest free descriptor, which is `fd` itself when the lower ones are
    // taken; anything else cannot serve and is given back.
    if (spare >= 0 && spare != fd) ::close(spare);
  }
}

}  // namespace linex
