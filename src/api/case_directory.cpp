#include "api/case_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/console.h"

namespace kinflow {

CaseDirectory::CaseDirectory(const std::string& directory) {
  callers_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (callers_ < 0)
    stopRun(std::string("The current directory cannot be kept: ") + std::strerror(errno));
  if (chdir(directory.c_str()) != 0) {
    const int error = errno;
    close(callers_);
    stopRun("Case directory " + directory + " cannot be entered: " + std::strerror(error));
  }
}

CaseDirectory::~CaseDirectory() {
  // Returning to a directory held open cannot fail while it exists; if it
  // was removed meanwhile there is nowhere better to be.
  if (fchdir(callers_) != 0)
    sayLine(std::string("The caller's directory is gone: ") + std::strerror(errno));
  close(callers_);
}

std::string resolvedDirectory(const std::string& directory) {
  char resolved[PATH_MAX];
  if (realpath(directory.c_str(), resolved) == nullptr) {
    stopRun("Case directory " + directory + " cannot be used: " + std::strerror(errno));
  }
  return resolved;
}

}  // namespace kinflow
