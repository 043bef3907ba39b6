// Subnormal flushing, the one floating-point mode a run sets: the line files are compared bit for
// bit, and a subnormal intermediate would change them.
#pragma once

namespace linex {

// From this call on, results that would be subnormal are flushed to zero, in single and double
// precision (the FTZ bit of MXCSR on x86-64, FZ of FPCR on AArch64). Inputs are not touched:
// subnormal header fields are carried as raw bytes anyway.
void enable_flush_to_zero();

}  // namespace linex
