// Directories the tool makes, lists, removes and syncs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace linex::util {

// The directory that holds `path`: what lies before its last slash ("/" for a name just below
// the root, "." for a name without a slash).
std::string directory_of(const std::string& path);

// mkdir of one directory (mode 0777 less the umask): 0, or the errno value (EEXIST when anything
// is there already).
int make_directory(const std::string& path);

// The same, with anything already there taken as the directory: DataError "cannot create
// directory PATH: ..." for any other failure.
void make_directory_if_missing(const std::string& path);

// Why `path` cannot be a directory of those the tool manages, in words that follow its name ("is a
// symbolic link: ..."), or nothing when it is a directory. A symbolic link in its place is
// refused, not followed: what the tool writes below it would land outside the directories it
// manages.
std::optional<std::string> not_a_managed_directory(const std::string& path);

// make_directory_if_missing(), then DataError "cannot use PATH: ..." when what is there is not a
// directory the tool may manage (above).
void make_managed_directory(const std::string& path);

// `path` and the directories above it that are missing, as mkdir -p makes them. DataError "cannot
// create directory PATH: ..." unless a directory is there afterwards (ENOTDIR when a file is in
// its place, EEXIST when a symbolic link leads nowhere).
void make_directories(const std::string& path);

// The names in the directory `path` but "." and "..". DataError "cannot read PATH: ...".
std::vector<std::string> directory_names(const std::string& path);

// rmdir of an empty directory: 0, or the errno value.
int remove_directory(const std::string& path);

// Syncs the directory that holds `path` (fsync), so that a rename in it survives a crash: 0, or
// the errno value. A file system that cannot sync a directory (EINVAL) has nothing to sync.
int sync_directory_of(const std::string& path);

// The file system of a directory, synced as a whole (syncfs): every file and name written on it,
// by this process or any other, reaches the disk or the file server; one call for the files of
// many runs.
class FileSystemSync {
 public:
  // Opens the directory `dir`. DataError "cannot open DIR: ...".
  explicit FileSystemSync(const std::string& dir);
  ~FileSystemSync();
  FileSystemSync(const FileSystemSync&) = delete;
  FileSystemSync& operator=(const FileSystemSync&) = delete;

  // 0, or the errno value.
  int sync();

 private:
  int fd_ = -1;
};

}  // namespace linex::util
