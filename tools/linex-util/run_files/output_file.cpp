#include "linex-util/run_files/output_file.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/directories.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/temporary_files.h"
#include "system/posix_io.h"

namespace linex::util {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// Created afresh: O_EXCL never follows a symbolic link and never opens a file already there.
// Mode 0666 less the umask, as for any newly created file.
posix::Result create(const std::string& name) {
  return posix::open_file(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
}

// A name in the target's directory no other process or earlier call uses; a clash is detected
// rather than overwritten. The name is registered before the file is created, so that a stop
// signal arriving at any moment finds it. value: the descriptor.
posix::Result create_unique(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = directory_of(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = dir + "/." + base + ".tmp-" + std::to_string(posix::process_id()) + "-" +
           std::to_string(counter.fetch_add(1));
    if (!register_temporary_file(name.c_str())) return {-1, EMFILE};
    const posix::Result created = create(name);
    if (created.ok()) return created;
    unregister_temporary_file(name.c_str());
    if (created.error != EEXIST) return created;
  }
  return {-1, EEXIST};
}

// TARGET.tmp, made anew: whatever a killed process left under that name goes first.
posix::Result create_beside(const std::string& target, std::string& name) {
  name = target + ".tmp";
  if (const int error = remove_file(name); error != 0 && error != ENOENT) return {-1, error};
  return create(name);
}

// Whether `identity` is the file standard output goes to.
bool is_standard_output(const FileIdentity& identity) {
  const PathStatus out = status_of_descriptor(1);
  return out.ok() && out.status.identity == identity;
}

}  // namespace

OutputFile::OutputFile(const NamedByUser& output) : target_(output.path), registered_(true) {
  const std::string& path = output.path;
  const PathStatus s = status_of(path);
  if (s.missing()) {
    if (const PathStatus entry = status_of_entry(path); entry.ok() && entry.status.type == FileType::kSymbolicLink) {
      throw DataError("cannot write " + path + ": a symbolic link that leads nowhere; name the file itself");
    }
  } else if (s.ok() && s.status.regular()) {
    // Never through a link: the file it leads to may have other names (the commands refuse it
    // first, with where it leads; this holds for any caller).
    const PathStatus entry = status_of_entry(path);
    if (!entry.ok() || entry.status.identity != s.status.identity) {
      throw DataError("cannot write " + path + ": a symbolic link to a file; name the file itself");
    }
    standard_output_ = is_standard_output(s.status.identity);
  } else if (s.ok() && (s.status.type == FileType::kFifo || s.status.type == FileType::kCharacterDevice)) {
    // Waits, as a shell's redirection does, for a pipe's reader.
    const posix::Result opened = posix::open_file(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (!opened.ok()) throw DataError("cannot write " + system_message(path, opened.error));
    const PathStatus now = status_of_descriptor(opened.fd());
    if (!now.ok() || now.status.identity != s.status.identity) {
      (void)posix::close_fd(opened.fd());
      throw DataError("cannot write " + path + ": it was replaced while being opened");
    }
    fd_ = opened.fd();
    stream_ = true;
    registered_ = false;
    standard_output_ = is_standard_output(now.status.identity);
    return;
  } else if (s.ok()) {
    throw DataError("cannot write " + path + " " + kind_of_special(s.status.type));
  }
  const posix::Result created = create_unique(target_, temporary_);
  if (!created.ok()) throw DataError("cannot write " + system_message(target_, created.error));
  fd_ = created.fd();
}

OutputFile::OutputFile(std::string target, Sync sync, Temporary temporary)
    : target_(std::move(target)), registered_(temporary == Temporary::kUnique), sync_(sync) {
  const posix::Result created =
      registered_ ? create_unique(target_, temporary_) : create_beside(target_, temporary_);
  if (!created.ok()) throw DataError("cannot write " + system_message(target_, created.error));
  fd_ = created.fd();
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) (void)posix::close_fd(fd_);
  if (!published_ && !temporary_.empty()) {
    (void)remove_file(temporary_);  // best effort: nothing to report to
    if (registered_) unregister_temporary_file(temporary_.c_str());
  }
}

void OutputFile::write(const void* data, std::size_t size) {
  if (buffer_.size() + size > kBufferSize) flush_buffer();
  if (size > kBufferSize) {
    buffer_.assign(static_cast<const char*>(data), size);
    flush_buffer();
    return;
  }
  buffer_.append(static_cast<const char*>(data), size);
}

void OutputFile::flush_buffer() {
  const posix::Result t = posix::write_full(fd_, buffer_.data(), buffer_.size());
  if (!t.ok()) throw DataError("cannot write " + system_message(target_, t.error));
  buffer_.clear();
}

void OutputFile::finish() {
  if (finished_) return;
  flush_buffer();
  if (stream_) {
    const int fd = std::exchange(fd_, -1);
    if (const posix::Result r = posix::close_fd(fd); !r.ok()) throw DataError("cannot write " + system_message(target_, r.error));
    finished_ = true;
    return;
  }
  // A file replaced keeps its permission bits (a list kept private stays private).
  if (const PathStatus old = status_of(target_); old.ok() && old.status.regular()) {
    if (const posix::Result r = posix::change_mode(fd_, old.status.permissions & 0777); !r.ok()) {
      throw DataError("cannot write " + system_message(target_, r.error));
    }
  }
  if (const posix::Result r = sync_ == Sync::kEach ? posix::sync_to_disk(fd_) : posix::Result{}; !r.ok()) {
    throw DataError("cannot write " + system_message(target_, r.error));
  }
  const int fd = fd_;
  fd_ = -1;
  if (const posix::Result r = posix::close_fd(fd); !r.ok()) throw DataError("cannot write " + system_message(target_, r.error));
  finished_ = true;
}

void OutputFile::publish(std::string_view failure) {
  if (!finished_) finish();
  if (stream_) {
    published_ = true;
    return;
  }
  if (const posix::Result r = posix::rename_file(temporary_.c_str(), target_.c_str()); !r.ok()) {
    throw DataError(std::string(failure) + system_message(target_, r.error));
  }
  published_ = true;
  if (registered_) unregister_temporary_file(temporary_.c_str());
  if (const int err = sync_ == Sync::kEach ? sync_directory_of(target_) : 0; err != 0) {
    throw DataError("cannot sync the directory of " + system_message(target_, err));
  }
}

}  // namespace linex::util
