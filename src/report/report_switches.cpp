/*
 * Reads an environment value as a switch, by first letter or as a decimal number.
 */
#include "report/report_switches.h"

#include <cstdlib>

namespace linex {

bool switch_is_true(const char* value) {
  if (value == nullptr || *value == '\0') return false;
  switch (*value) {
    case 'T': case 't': case 'Y': case 'y': return true;
    default: break;
  }
  // Digits are checked without converting them, so no length overflows; "10x" is false at the x.
  bool nonzero = false;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    if (*p != '0') nonzero = true;
  }
  return nonzero;
}

bool environment_switch(const char* name) { return switch_is_true(std::getenv(name)); }

}  // namespace linex
