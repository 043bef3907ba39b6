// Test support: what a command run inside the test process writes to standard output, through
// stdio or straight to descriptor 1, kept in a temporary file for the life of this object.
#pragma once

#include <string>

namespace linex::testing {

class CapturedStdout {
 public:
  CapturedStdout();
  ~CapturedStdout();  // standard output is the test's own again
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  // Everything written since this object was made.
  std::string text() const;

 private:
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace linex::testing
