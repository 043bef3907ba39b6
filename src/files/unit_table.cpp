#include "files/unit_table.h"

#include "files/error_numbers.h"

namespace linex {

namespace {

UnitTable g_units;

template <typename F>
void for_each_unit(F&& f) {
  UnitTable& t = g_units;
  for (Unit* u : {&t.line_list, &t.compact, &t.full, &t.header, &t.default_output, &t.unit6}) f(*u);
}

}  // namespace

UnitTable& unit_table() { return g_units; }

std::optional<Failure> settle_pending_output() { return g_units.line_files.settle(); }

void close_all_units() {
  if (std::optional<Failure> failure = settle_pending_output()) {
    failure->error = kErrClose;
    failure->sys_errno = 0;
    report_failure(*failure);
  }
  for_each_unit([](Unit& u) {
    if (u.close() != 0) report_failure(Failure{kErrClose, u.number(), u.full_name(), 0});
  });
}

void close_all_units_quietly() {
  (void)settle_pending_output();
  for_each_unit([](Unit& u) { (void)u.close(); });
}

}  // namespace linex
