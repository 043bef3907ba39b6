/*
 * Opens a file once, records its type, size and identity, and then serves reads and in-place
 * writes through that descriptor, turning failures into DataError. The opening constructors end in
 * examine(), so a directory never becomes a usable object; standard input skips that step and is
 * not owned. Sequential reads move the file position, while read_at() and the writes take explicit
 * offsets. For a stream, wait_for_data() has to come before the first read.
 */
#include "linex-util/run_files/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_status.h"
#include "system/posix_io.h"

namespace linex::util {

namespace {

// O_NONBLOCK stays set on the descriptor after the open, until wait_for_data() clears it.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

InputFile::InputFile(std::string path, Access access, Links links) : path_(std::move(path)) {
  int flags = access == Access::kReadWrite ? O_RDWR : O_RDONLY;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  const posix::Result opened = posix::open_file(path_.c_str(), flags | kOpenFlags, 0);
  if (!opened.ok()) {
    const char* what = access == Access::kReadWrite ? "cannot open for writing " : "cannot read ";
    throw DataError(what + system_message(path_, opened.error));
  }
  fd_ = opened.fd();
  examine();
}

// Takes over a descriptor that is already open; examine() closes it if it throws.
InputFile::InputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) { examine(true); }

std::unique_ptr<InputFile> InputFile::open_if_present(const std::string& path) {
  const posix::Result opened = posix::open_file(path.c_str(), O_RDONLY | kOpenFlags, 0);
  // ENOENT alone means absent, and a link that leads nowhere gives it too. Other errors, such as
  // ENOTDIR for a file in a parent's place, still throw.
  if (opened.error == ENOENT) return nullptr;
  if (!opened.ok()) throw DataError("cannot read " + system_message(path, opened.error));
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<InputFile>(new InputFile(path, opened.fd()));
}

// Runs inside the constructors, where a throw means that the destructor never runs. It therefore
// closes fd_ itself before each throw.
void InputFile::examine(bool system_words) {
  const PathStatus s = status_of_descriptor(fd_);
  if (!s.ok()) {
    (void)posix::close_fd(fd_);
    throw DataError("cannot read " + system_message(path_, s.error));
  }
  if (s.status.directory()) {
    (void)posix::close_fd(fd_);
    throw DataError("cannot read " + (system_words ? system_message(path_, EISDIR) : path_ + ": is a directory"));
  }
  regular_ = s.status.regular();
  fifo_ = s.status.type == FileType::kFifo;
  // The size is a snapshot: cut_to(), write_at() and write_back() do not update it.
  size_ = regular_ ? s.status.size : 0;
  device_ = s.status.identity.device;
  inode_ = s.status.identity.inode;
}

// regular_ and fifo_ stay false, so same_regular_file() never matches standard input and
// wait_for_data() does not poll it.
InputFile::InputFile(StandardInput) : path_("standard input"), fd_(STDIN_FILENO), owned_(false) {}

InputFile::~InputFile() {
  if (owned_ && fd_ >= 0) (void)posix::close_fd(fd_);
}

std::size_t InputFile::read(void* into, std::size_t n) {
  const posix::Result t = posix::read_full(fd_, into, n);
  if (!t.ok()) throw DataError("cannot read " + system_message(path_, t.error));
  return t.bytes();
}

std::size_t InputFile::read_at(std::uint64_t offset, void* into, std::size_t n) const {
  const posix::Result t = posix::pread_full(fd_, into, n, static_cast<std::int64_t>(offset));
  if (!t.ok()) throw DataError("cannot read " + system_message(path_, t.error));
  return t.bytes();
}

void InputFile::read_exactly_at(std::uint64_t offset, void* into, std::size_t n) const {
  // A short count means that the end of the file came before offset + n, so callers must ask only
  // for ranges within size().
  if (read_at(offset, into, n) < n) throw DataError("cannot read " + path_ + ": file shrank while being read");
}

std::size_t InputFile::read_some(void* into, std::size_t n) {
  const posix::Result t = posix::read_some(fd_, into, n);
  if (!t.ok()) throw DataError("cannot read " + system_message(path_, t.error));
  return t.bytes();
}

void InputFile::wait_for_data() {
  // Without this, reading an empty pipe that still has a writer would fail with EAGAIN instead of
  // waiting.
  if (const posix::Result r = posix::clear_nonblocking(fd_); !r.ok()) {
    throw DataError("cannot read " + system_message(path_, r.error));
  }
  if (!fifo_) return;
  // A FIFO opened before any writer reads as ended; poll waits until a writer has written, or has
  // come and gone.
  struct pollfd fifo = {fd_, POLLIN, 0};
  // The timeout of -1 sets no limit, so this can block indefinitely.
  if (const posix::Result r = posix::poll_files(&fifo, 1, -1); !r.ok()) {
    throw DataError("cannot read " + system_message(path_, r.error));
  }
}

void InputFile::cut_to(std::uint64_t bytes, bool sync) {
  posix::Result r = posix::truncate_at(fd_, static_cast<std::int64_t>(bytes));
  // Runs only after a successful cut, so r holds the first failure and the message reports that
  // one.
  if (r.ok() && sync) r = posix::sync_to_disk(fd_);
  if (!r.ok()) throw DataError("cannot cut " + system_message(path_, r.error));
}

void InputFile::write_at(std::uint64_t offset, const std::vector<unsigned char>& bytes) {
  posix::Result r = posix::pwrite_full(fd_, bytes.data(), bytes.size(), static_cast<std::int64_t>(offset));
  if (r.ok()) r = posix::sync_to_disk(fd_);
  if (!r.ok()) throw DataError("cannot write " + system_message(path_, r.error));
}

void InputFile::write_back(const std::vector<unsigned char>& bytes) {
  posix::Result r = posix::pwrite_full(fd_, bytes.data(), bytes.size(), 0);
  // Cuts off what a longer old content leaves behind: 10 bytes written over 25 leave old bytes 10
  // to 24 until this step. Unlike write_at(), nothing is synced here.
  if (r.ok()) r = posix::truncate_at(fd_, static_cast<std::int64_t>(bytes.size()));
  if (!r.ok()) throw DataError("cannot write " + system_message(path_, r.error));
}

}  // namespace linex::util
