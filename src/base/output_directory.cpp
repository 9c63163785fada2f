#include "base/output_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kinflow {

OutputDirectory outputDirectoryState(const char* path) {
  struct stat info;
  if (lstat(path, &info) != 0 && errno == ENOENT) return OutputDirectory::kAbsent;
  if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode) || access(path, W_OK | X_OK) != 0) {
    return OutputDirectory::kNotWritable;
  }
  return OutputDirectory::kWritable;
}

}  // namespace kinflow
