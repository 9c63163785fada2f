#include "base/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kinflow {

InputFile inspectInputFile(const std::string& path) {
  InputFile file;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    file.error = errno;
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.kind = InputFile::kNotRegular;
    return file;
  }
  if (access(path.c_str(), R_OK) != 0) {
    file.error = errno;
    return file;
  }
  file.kind = InputFile::kRegular;
  file.size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

std::string notRegularLine(const std::string& name) { return name + ": is not a regular file"; }

}  // namespace kinflow
