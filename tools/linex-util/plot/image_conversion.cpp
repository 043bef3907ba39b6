#include "linex-util/plot/image_conversion.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <exception>
#include <vector>

#include "system/posix_io.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/argument_array.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/common/system_message.h"

extern char** environ;

namespace linex::util {

namespace {

// The converter's own messages kept for ours: the first few lines are what tells.
constexpr std::size_t kMessageLimit = 4096;
// At most this much goes into the pipe per write after poll() said it has room: PIPE_BUF, the
// most a pipe takes without blocking once it has any room.
constexpr std::size_t kChunk = 4096;

// The pipes to and from the converter; each end closed once, when done or on the way out.
class Pipes {
 public:
  Pipes() = default;
  ~Pipes() {
    for (int& fd : fds_) close(fd);
  }
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;

  // fds 0/1: to the converter's standard input; 2/3: from its output; 4/5: from its errors.
  void make() {
    for (std::size_t i = 0; i < fds_.size(); i += 2) {
      int p[2];
      if (const posix::Result r = posix::make_pipe(p); !r.ok()) {
        throw DataError("cannot make a pipe to " + system_message(kImageConverter, r.error));
      }
      fds_[i] = p[0];
      fds_[i + 1] = p[1];
    }
  }
  int& operator[](std::size_t i) { return fds_[i]; }
  static void close(int& fd) {
    if (fd >= 0) (void)posix::close_fd(fd);
    fd = -1;
  }

 private:
  std::array<int, 6> fds_ = {-1, -1, -1, -1, -1, -1};
};

// SIGPIPE ignored while the document goes to the converter: a converter that ends before it has
// read all of it makes the write fail with EPIPE instead of ending this process.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = posix::set_signal_action(SIGPIPE, &ignore, &old_).ok();
  }
  ~PipeSignalIgnored() {
    if (restore_) (void)posix::set_signal_action(SIGPIPE, &old_, nullptr);
  }
  PipeSignalIgnored(const PipeSignalIgnored&) = delete;
  PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
  bool restore_ = false;
};

std::string how_it_ended(int status) {
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

// The converter's message, one line, shown safely.
std::string first_line(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  const std::size_t end = text.find('\n', start);
  return excerpt(text.substr(start, end == std::string::npos ? std::string::npos : end - start), 200);
}

}  // namespace

ImageFormat image_format_of(const std::string& path) {
  std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (ending == ".png") return ImageFormat::kPng;
  if (ending == ".pdf") return ImageFormat::kPdf;
  return ImageFormat::kSvg;
}

const char* image_format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kPdf: return "PDF";
    case ImageFormat::kSvg: break;
  }
  return "SVG";
}

namespace {

// Starts rsvg-convert reading pipes[0] and writing pipes[3] (image) and pipes[5] (messages); this
// process keeps the other ends. The process id.
pid_t start_converter(ImageFormat format, Pipes& pipes) {
  std::vector<std::string> args = {kImageConverter, "--format", format == ImageFormat::kPdf ? "pdf" : "png"};
  if (format == ImageFormat::kPng) args.insert(args.end(), {"--zoom", "2"});
  const std::vector<char*> argv = argument_array(args);
  posix::SpawnFiles files;
  files.in = pipes[0];
  files.out = pipes[3];
  files.err = pipes[5];
  const posix::Result spawned = posix::spawn_process(kImageConverter, "", argv.data(), environ, files);
  Pipes::close(pipes[0]);
  Pipes::close(pipes[3]);
  Pipes::close(pipes[5]);
  if (spawned.error == ENOENT) {
    const std::string package = kImageConverterPackage;
    throw DataError(std::string(kImageConverter) + ", which turns the plot into " + image_format_name(format) +
                    ", is not installed: it comes with Debian's package " + package + " (apt-get install " + package +
                    "); SVG (-o NAME.svg) needs nothing");
  }
  if (!spawned.ok()) throw DataError("cannot start " + system_message(kImageConverter, spawned.error));
  return static_cast<pid_t>(spawned.value);
}

struct Exchange {
  std::size_t image_bytes = 0;
  std::string message;         // the converter's standard error, its first kMessageLimit bytes
  std::exception_ptr failure;  // what the sink threw
};

// One loop feeds the document in and takes the image and the messages out, as the pipes have
// room and bytes: written first and read after, a large image would fill its pipe while the
// converter still waits for the rest of the document, and neither side would move again. Ends
// when the converter has closed its output and its standard error (it has ended).
Exchange exchange(const std::string& svg, Pipes& pipes, const ImageSink& sink) {
  const PipeSignalIgnored pipe_signal;
  Exchange x;
  std::size_t written = 0;
  if (svg.empty()) Pipes::close(pipes[1]);
  while (pipes[2] >= 0 || pipes[4] >= 0) {
    std::array<pollfd, 3> fds = {pollfd{pipes[1], POLLOUT, 0}, pollfd{pipes[2], POLLIN, 0},
                                 pollfd{pipes[4], POLLIN, 0}};
    if (!posix::poll_files(fds.data(), 3, -1).ok()) break;
    if (fds[0].revents != 0) {
      const std::size_t n = std::min(kChunk, svg.size() - written);
      const posix::Result w = (fds[0].revents & POLLOUT) != 0 ? posix::write_full(pipes[1], svg.data() + written, n)
                                                                : posix::Result{-1, EPIPE};
      written += w.ok() ? n : 0;
      if (!w.ok() || written == svg.size()) Pipes::close(pipes[1]);  // all of it, or the converter is gone
    }
    for (const std::size_t i : {std::size_t{1}, std::size_t{2}}) {
      if (fds[i].revents == 0) continue;
      std::array<char, 65536> buf;
      const posix::Result r = posix::read_some(fds[i].fd, buf.data(), buf.size());
      if (!r.ok() || r.bytes() == 0) {
        Pipes::close(pipes[2 * i]);
      } else if (i == 2) {
        x.message.append(buf.data(), std::min(r.bytes(), kMessageLimit - std::min(kMessageLimit, x.message.size())));
      } else if (!x.failure) {
        try {
          sink(buf.data(), r.bytes());
          x.image_bytes += r.bytes();
        } catch (...) {
          // The image cannot go where it should: stop feeding and reading it, so the converter ends.
          x.failure = std::current_exception();
          Pipes::close(pipes[1]);
          Pipes::close(pipes[2]);
        }
      }
    }
  }
  return x;
}

}  // namespace

void convert_svg(const std::string& svg, ImageFormat format, const ImageSink& sink) {
  Pipes pipes;
  pipes.make();
  const pid_t pid = start_converter(format, pipes);
  const Exchange x = exchange(svg, pipes, sink);
  // Closed before the wait: a converter still writing (poll failed) gets EPIPE and ends.
  for (const std::size_t i : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) Pipes::close(pipes[i]);
  int status = 0;
  while (posix::wait_child(pid, &status, 0).error == EINTR) {
  }
  if (x.failure) std::rethrow_exception(x.failure);
  const std::string name = image_format_name(format);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string said = first_line(x.message);
    throw DataError(std::string(kImageConverter) + " " + how_it_ended(status) + " turning the plot into " + name +
                    (said.empty() ? "" : ": " + said));
  }
  if (x.image_bytes == 0) throw DataError(std::string(kImageConverter) + " gave no " + name + " image");
}

}  // namespace linex::util
