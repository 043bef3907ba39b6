#include "linex-util/run_files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/temporary_files.h"
#include "system/posix_io.h"

namespace linex::util {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name in the target's directory no other process or earlier call uses; created with
// O_EXCL, so a clash is detected rather than overwritten. The name is registered before the file
// is created, so that a stop signal arriving at any moment finds it. value: the descriptor.
posix::Result create_temporary(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = directory_of(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = dir + "/." + base + ".tmp-" + std::to_string(posix::process_id()) + "-" +
           std::to_string(counter.fetch_add(1));
    if (!register_temporary_file(name.c_str())) return {-1, EMFILE};
    // Mode 0666 less the umask, as for any newly created file.
    const posix::Result created = posix::open_file(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created.ok()) return created;
    unregister_temporary_file(name.c_str());
    if (created.error != EEXIST) return created;
  }
  return {-1, EEXIST};
}

// The permission bits of the file `target` names, when it is a regular file: a file replaced
// keeps them (a list kept private stays private).
std::optional<mode_t> permissions_of(const std::string& target) {
  struct stat st {};
  if (!posix::status_of_path(target.c_str(), &st).ok() || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mode & 0777;
}

// Syncs the directory that holds `path`, so that a rename in it survives a crash. 0, or the errno
// value; a file system that cannot sync a directory (EINVAL) has nothing to sync.
int sync_directory_of(const std::string& path) {
  const posix::Result opened = posix::open_file(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (!opened.ok()) return opened.error;
  const posix::Result synced = posix::sync_to_disk(opened.fd());
  (void)posix::close_fd(opened.fd());
  return synced.ok() || synced.error == EINVAL ? 0 : synced.error;
}

}  // namespace

bool path_exists(const std::string& path) {
  struct stat st {};
  return posix::status_of_entry(path.c_str(), &st).ok();
}

OutputFile::OutputFile(std::string target, Sync sync) : target_(std::move(target)), sync_(sync) {
  const posix::Result created = create_temporary(target_, temporary_);
  if (!created.ok()) throw DataError("cannot write " + system_message(target_, created.error));
  fd_ = created.fd();
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) (void)posix::close_fd(fd_);
  if (!published_ && !temporary_.empty()) {
    (void)posix::remove_file(temporary_.c_str());  // best effort: nothing to report to
    unregister_temporary_file(temporary_.c_str());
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
  if (const std::optional<mode_t> mode = permissions_of(target_)) {
    if (const posix::Result r = posix::change_mode(fd_, *mode); !r.ok()) {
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

void OutputFile::publish() {
  if (!finished_) finish();
  if (const posix::Result r = posix::rename_file(temporary_.c_str(), target_.c_str()); !r.ok()) {
    throw DataError("cannot write " + system_message(target_, r.error));
  }
  published_ = true;
  unregister_temporary_file(temporary_.c_str());
  if (const int err = sync_ == Sync::kEach ? sync_directory_of(target_) : 0; err != 0) {
    throw DataError("cannot sync the directory of " + system_message(target_, err));
  }
}

}  // namespace linex::util
