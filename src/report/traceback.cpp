#include "report/traceback.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#define LINEX_HAVE_DLADDR 1
#else
#define LINEX_HAVE_DLADDR 0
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

#if LINEX_HAVE_DLADDR

namespace {

std::string_view without_directory(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

TracebackFrame describe(void* address) {
  TracebackFrame frame{std::string(kUnknown), 0, std::string(kUnknown), std::string(kUnknown),
                       std::string(kUnknown)};
  auto code = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  if (::dladdr(address, &info) == 0) {
    // No dynamic linker knows the address: in a statically linked program every frame lies in
    // the program itself, which goes by the name it was started under.
    if (*program_invocation_short_name != '\0') frame.image = program_invocation_short_name;
  } else {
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

}  // namespace

std::vector<TracebackFrame> describe_frames(const CallStack& stack) {
  std::vector<TracebackFrame> frames;
  frames.reserve(stack.addresses.size());
  for (void* address : stack.addresses) frames.push_back(describe(address));
  return frames;
}

#else

std::vector<TracebackFrame> describe_frames(const CallStack& stack) {
  std::vector<TracebackFrame> frames;
  for (void* address : stack.addresses) {
    frames.push_back({std::string(kUnknown), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) & 0xFFFFFFFFu),
                      std::string(kUnknown), std::string(kUnknown), std::string(kUnknown)});
  }
  return frames;
}

#endif

}  // namespace linex
