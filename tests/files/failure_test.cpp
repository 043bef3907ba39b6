// A failure raised in the file layer carries what its report needs, including where it happened.
#include "files/failure.h"

#include <gtest/gtest.h>

namespace linex {
namespace {

struct Raised {
  CallStack detector_stack;  // captured by the detecting function itself, right before raising
  Failure failure;
};

[[gnu::noinline]] void detect_and_raise(CallStack* detector_stack) {
  *detector_stack = capture_call_stack(0);
  raise_failure(38, 12, "/data/run/fort.12", 28);
}

[[gnu::noinline]] Raised raise_from_a_detector() {
  Raised r;
  try {
    detect_and_raise(&r.detector_stack);
  } catch (const Failure& f) {
    r.failure = f;
  }
  return r;
}

TEST(Failure, CarriesItsFieldsAndTheCallChainFromTheDetectingFunction) {
  const Raised r = raise_from_a_detector();
  EXPECT_EQ(r.failure.error, 38);
  EXPECT_EQ(r.failure.unit, 12);
  EXPECT_EQ(r.failure.file, "/data/run/fort.12");
  EXPECT_EQ(r.failure.sys_errno, 28);
  EXPECT_FALSE(r.failure.stack.walk_faulted);

  // Both stacks start in detect_and_raise() (at different calls), so below it they are the same
  // chain: none of the raising machinery's own frames is left at the top.
  const auto& raised = r.failure.stack.addresses;
  const auto& detector = r.detector_stack.addresses;
  ASSERT_GE(raised.size(), 3u);
  ASSERT_EQ(raised.size(), detector.size());
  EXPECT_NE(raised[0], detector[0]);
  for (std::size_t i = 1; i < raised.size(); ++i) EXPECT_EQ(raised[i], detector[i]) << "frame " << i;
}

TEST(Failure, BuiltWithoutRaisingStartsAtItsCaller) {
  CallStack here;
  Failure f;
  [&]() __attribute__((noinline)) {
    here = capture_call_stack(0);
    f = failure_here(28, 14, "/data/run/fort.14");
  }();
  ASSERT_EQ(f.stack.addresses.size(), here.addresses.size());
  for (std::size_t i = 1; i < here.addresses.size(); ++i) EXPECT_EQ(f.stack.addresses[i], here.addresses[i]);
  EXPECT_EQ(f.sys_errno, 0);
}

}  // namespace
}  // namespace linex
