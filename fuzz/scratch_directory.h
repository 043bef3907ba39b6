// A directory of the fuzz harnesses that write files, on a memory file system where there is one
// (/dev/shm), removed with its files when the process ends; and what a harness checks in it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace linex::fuzzing {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/linex-fuzz-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) violated("cannot make a scratch directory");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    for (const std::string& name : entries()) unlink(file(name).c_str());
    rmdir(path_.c_str());
  }

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const void* data, std::size_t size) const {
    const int fd = open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) violated("cannot write a scratch file");
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd, p, size);
      if (n <= 0) violated("cannot write a scratch file");
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    close(fd);
  }

  std::string read(const std::string& name) const {
    std::string out;
    const int fd = open(file(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return out;
  }

  // The names in the directory, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(path_.c_str());
    while (const dirent* e = d != nullptr ? readdir(d) : nullptr) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    if (d != nullptr) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// Standard output goes nowhere: the commands' tables and summaries are not what is checked, and
// writing them to a terminal would slow the fuzzer down.
inline void silence_standard_output() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) violated("cannot silence standard output");
}

// A message for the terminal: no control byte, and not the size of the input it quotes.
inline bool readable_message(const std::string& m) {
  constexpr std::size_t kLongest = 2048;
  return m.size() <= kLongest && std::none_of(m.begin(), m.end(), [](char c) {
           const auto u = static_cast<unsigned char>(c);
           return u < 0x20 || u == 0x7F;
         });
}

}  // namespace linex::fuzzing
