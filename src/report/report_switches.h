// The environment switches that shape the failure report.
#pragma once

namespace linex {

// Names of the environment variables the failure report reads.
inline constexpr const char* kDisableStackTraceVar = "FOR_DISABLE_STACK_TRACE";
inline constexpr const char* kDisableDiagnosticDisplayVar = "FOR_DISABLE_DIAGNOSTIC_DISPLAY";
inline constexpr const char* kDiagnosticLogFileVar = "FOR_DIAGNOSTIC_LOG_FILE";
inline constexpr const char* kStandardErrorFileVar = "FORT0";

// True when the value begins with T, t, Y or y, or consists of decimal digits only and is not
// zero ("00" is zero). A null pointer (variable unset), an empty value and anything else are
// false.
bool switch_is_true(const char* value);

// switch_is_true() applied to the current value of the environment variable `name`.
bool environment_switch(const char* name);

}  // namespace linex
