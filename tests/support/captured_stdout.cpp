/*
 * Points descriptor 1 at an unlinked temporary file and later back, flushing stdio before each
 * switch so buffered text reaches the side it was written for.
 */
#include "support/captured_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace linex::testing {

CapturedStdout::CapturedStdout() {
  std::fflush(stdout);
  char name[] = "/tmp/linex-stdout-XXXXXX";
  file_ = ::mkstemp(name);
  if (file_ < 0) std::abort();
  ::unlink(name);
  saved_ = ::dup(1);
  ::dup2(file_, 1);
}

CapturedStdout::~CapturedStdout() {
  std::fflush(stdout);
  ::dup2(saved_, 1);
  ::close(saved_);
  ::close(file_);
}

std::string CapturedStdout::text() const {
  std::fflush(stdout);
  std::string text;
  char buf[4096];
  for (off_t at = 0;;) {
    // Descriptor 1 shares this file's offset through dup2; pread leaves it unmoved, so output
    // after a call to text() still lands at the end.
    const ssize_t got = ::pread(file_, buf, sizeof buf, at);
    if (got <= 0) break;
    text.append(buf, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

}  // namespace linex::testing
