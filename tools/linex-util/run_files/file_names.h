// Names in the file system: removing one, symbolic links, a name made absolute, and whether a
// name is a program this process may start.
#pragma once

#include <string>

namespace linex::util {

// unlink of `path` (a symbolic link itself, not what it leads to): 0, or the errno value.
int remove_file(const std::string& path);

// Makes `path` a symbolic link holding `target`, in one step: the link is made under a temporary
// name beside it and renamed onto `path`, so whatever was there is replaced, never written
// through. DataError "cannot link PATH: ...".
void replace_with_symlink(const std::string& target, const std::string& path);

// What the symbolic link `path` holds, into `target`: 0, or the errno value (EINVAL when `path`
// is not a symbolic link).
int read_symlink(const std::string& path, std::string& target);

// The name of what `path` leads to through the symbolic links in its place, one after the other
// (a relative link taken in its own directory), into `resolved`: `path` itself when it is no
// link. 0, or the errno value (ENOENT when a link leads nowhere, ELOOP after 40 links).
int follow_links(const std::string& path, std::string& resolved);

// `path` as an absolute name (the working directory before a relative one), without trailing
// slashes. DataError "cannot find the working directory: ...".
std::string absolute_name(const std::string& path);

// True when this process may execute the file `path` names.
bool is_executable(const std::string& path);

}  // namespace linex::util
