// What the libFuzzer harnesses share: how a harness stops on a broken guarantee.
#pragma once

#include <cstdio>

namespace linex::fuzzing {

// Reports a broken guarantee and stops the fuzzer with a crash it records.
[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "guarantee broken: %s\n", what);
  __builtin_trap();
}

inline void check(bool holds, const char* what) {
  if (!holds) violated(what);
}

}  // namespace linex::fuzzing
