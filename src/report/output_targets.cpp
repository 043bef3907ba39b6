/*
 * Checks by file status, opening nothing, whether an output variable names a connected data file,
 * and raises a failure at the first that does.
 */
#include "report/output_targets.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "files/error_numbers.h"
#include "files/failure.h"
#include "report/console.h"
#include "report/report_switches.h"
#include "system/posix_io.h"
#include "system/unit_name.h"

namespace linex {

void refuse_data_files_as_outputs(const UnitTable& units) {
  const struct {
    const char* variable;
    std::int32_t unit;
  } outputs[] = {{kTraceChannel.variable, kTraceChannel.unit},
                 {kSummaryChannel.variable, kSummaryChannel.unit},
                 {kStandardErrorFileVar, 0}};
  for (const auto& o : outputs) {
    const char* value = std::getenv(o.variable);
    if (value == nullptr) continue;
    int err = 0;
    // Must resolve names as open_for_append() does for FORT0, or another file than the report's
    // would be checked.
    const std::optional<std::string> name = resolve_file_name(trim_blanks(value), &err);
    if (!name || name->size() > kMaxFullNameBytes) continue;
    struct stat st {};
    if (!posix::status_of_path(name->c_str(), &st).ok() || !S_ISREG(st.st_mode)) continue;
    // When FORT0 is the one refused, this failure's own report passes over that file too and stays
    // on the original standard error.
    if (units.data_file_is(st)) raise_failure(kErrSameFile, o.unit, *name, 0);
  }
}

}  // namespace linex
