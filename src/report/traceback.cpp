#include "report/traceback.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>

#if __has_include(<execinfo.h>) && __has_include(<dlfcn.h>)
#include <dlfcn.h>
#include <execinfo.h>
#define LINEX_HAVE_BACKTRACE 1
#else
#define LINEX_HAVE_BACKTRACE 0
#endif

namespace linex {

namespace {

constexpr std::string_view kUnknown = "Unknown";

// `text` cut to `width` columns and padded with blanks on the right (left-justified) or on the
// left (right-justified).
std::string fit(std::string_view text, std::size_t width, bool right_justified) {
  text = text.substr(0, width);
  std::string padding(width - text.size(), ' ');
  return right_justified ? padding + std::string(text) : std::string(text) + padding;
}

}  // namespace

std::string traceback_header() {
  return fit("Image", 19, false) + fit("PC", 10, false) + fit("Routine", 19, false) +
         fit("Line", 12, false) + fit("Source", 19, false) + '\n';
}

std::string traceback_frame_line(std::string_view image, std::uint32_t pc,
                                 std::string_view routine, std::string_view line,
                                 std::string_view source) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(pc));
  std::string out = fit(image, 17, false);
  out += "  ";
  out += hex;
  out += "  ";
  out += fit(routine, 17, false);
  out += "  ";
  out += fit(line, 10, true);
  out += "  ";
  out += source;
  out += '\n';
  return out;
}

std::string traceback_block(const std::vector<TracebackFrame>& frames, bool walk_faulted) {
  std::string block = traceback_header();
  for (const TracebackFrame& f : frames) {
    block += traceback_frame_line(f.image, f.pc, f.routine, f.line, f.source);
  }
  if (walk_faulted) block += "\nStack trace terminated abnormally.\n";
  return block;
}

#if LINEX_HAVE_BACKTRACE

namespace {

// Deep enough to fill the report's byte limit with frame lines.
constexpr int kMaxFrames = 256;

sigjmp_buf walk_fault_jump;

void on_walk_fault(int) { siglongjmp(walk_fault_jump, 1); }

std::string_view without_directory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

TracebackFrame describe(void* address) {
  TracebackFrame frame{std::string(kUnknown), 0, std::string(kUnknown), std::string(kUnknown),
                       std::string(kUnknown)};
  auto code = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  if (::dladdr(address, &info) != 0) {
    if (info.dli_fname != nullptr && *info.dli_fname != '\0') {
      frame.image = std::string(without_directory(info.dli_fname));
    }
    if (info.dli_sname != nullptr && *info.dli_sname != '\0') frame.routine = info.dli_sname;
    // Relative to the load base, so the address is the same in every run despite address-space
    // randomisation.
    code -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  frame.pc = static_cast<std::uint32_t>(code & 0xFFFFFFFFu);
  return frame;
}

// Fills `addresses` with the return addresses of the active frames, innermost first, and
// returns how many. Kept free of objects with destructors: it jumps back out of a faulting walk.
[[gnu::noinline]] int walk_stack(void** addresses, bool* faulted) {
  // Null entries mark the slots the walk has not reached, should it fault midway.
  for (int i = 0; i < kMaxFrames; ++i) addresses[i] = nullptr;

  // A fault while walking a damaged stack ends the walk instead of the process.
  struct sigaction guard {};
  guard.sa_handler = on_walk_fault;
  sigemptyset(&guard.sa_mask);
  guard.sa_flags = SA_NODEFER;
  struct sigaction old_segv {};
  struct sigaction old_bus {};
  ::sigaction(SIGSEGV, &guard, &old_segv);
  ::sigaction(SIGBUS, &guard, &old_bus);

  int count = 0;
  *faulted = false;
  if (sigsetjmp(walk_fault_jump, 1) == 0) {
    count = ::backtrace(addresses, kMaxFrames);
  } else {
    *faulted = true;
    while (count < kMaxFrames && addresses[count] != nullptr) ++count;
  }

  ::sigaction(SIGSEGV, &old_segv, nullptr);
  ::sigaction(SIGBUS, &old_bus, nullptr);
  return count;
}

}  // namespace

[[gnu::noinline]] std::vector<TracebackFrame> capture_traceback(int frames_to_skip,
                                                                bool* walk_faulted) {
  void* addresses[kMaxFrames];
  bool faulted = false;
  const int count = walk_stack(addresses, &faulted);
  if (walk_faulted != nullptr) *walk_faulted = faulted;

  std::vector<TracebackFrame> frames;
  // Entries 0 and 1 are walk_stack() and this function.
  const int first = 2 + (frames_to_skip > 0 ? frames_to_skip : 0);
  for (int i = first; i < count; ++i) frames.push_back(describe(addresses[i]));
  return frames;
}

#else

std::vector<TracebackFrame> capture_traceback(int, bool* walk_faulted) {
  if (walk_faulted != nullptr) *walk_faulted = false;
  return {};
}

#endif

}  // namespace linex
