/*
 * Reads a whole file into a string through the posix wrappers, block by block until one comes back
 * short. A file that does not exist is told apart from other failures by an empty optional; the
 * stricter function turns that case into a DataError too.
 */
#include "linex-util/campaign/small_file.h"

#include <fcntl.h>

#include <cerrno>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "system/posix_io.h"

namespace linex::util {

std::optional<std::string> read_small_file_if_present(const std::string& path) {
  const posix::Result opened = posix::open_file(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
  if (!opened.ok()) {
    if (opened.error == ENOENT) return std::nullopt;
    throw DataError("cannot read " + system_message(path, opened.error));
  }
  const int fd = opened.fd();
  std::string text;
  char block[16384];
  for (;;) {
    const posix::Result t = posix::read_full(fd, block, sizeof block);
    text.append(block, t.bytes());
    if (!t.ok()) {
      (void)posix::close_fd(fd);
      throw DataError("cannot read " + system_message(path, t.error));
    }
    // A block that is not full marks the end, so a file of exactly 16384 bytes takes a second
    // read.
    if (t.bytes() < sizeof block) break;
  }
  (void)posix::close_fd(fd);
  return text;
}

std::string read_small_file(const std::string& path) {
  std::optional<std::string> text = read_small_file_if_present(path);
  if (!text) throw DataError("cannot read " + system_message(path, ENOENT));
  return *text;
}

}  // namespace linex::util
