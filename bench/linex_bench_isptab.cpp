// linex-bench-isptab: writes ISPTAB's 1005 entries, one per line, for the benchmark's Fortran
// peer (bench/peer/straight_peer.f90), so the peer reads the table from the format library
// instead of carrying a copy of it.
//
//   linex-bench-isptab > isptab.txt
#include <cstdio>

#include "format/value_tables.h"

int main() {
  for (std::int32_t k = 1; k <= linex::kIsptabRows; ++k) std::printf("%d\n", linex::isptab(k));
  return 0;
}
