#include "files/failure.h"

#include <utility>

namespace linex {

namespace {

// The failure, with the stack starting at the caller of build()'s caller.
[[gnu::noinline]] Failure build(int error, std::int32_t unit, std::string file, int sys_errno) {
  Failure f;
  f.error = error;
  f.unit = unit;
  f.file = std::move(file);
  f.sys_errno = sys_errno;
  f.stack = capture_call_stack(2);  // drops build() and failure_here() or raise_failure()
  return f;
}

}  // namespace

[[gnu::noinline]] Failure failure_here(int error, std::int32_t unit, std::string file, int sys_errno) {
  return build(error, unit, std::move(file), sys_errno);
}

[[gnu::noinline]] void raise_failure(int error, std::int32_t unit, std::string file, int sys_errno) {
  throw build(error, unit, std::move(file), sys_errno);
}

}  // namespace linex
