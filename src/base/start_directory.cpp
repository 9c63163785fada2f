#include "base/start_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kinflow {

namespace {

std::string gStart;  // empty until a directory is entered

}  // namespace

bool enterWorkDirectory(const std::string& dir, std::string& error) {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) {
      error = std::string("The current directory cannot be named: ") + std::strerror(errno);
      return false;
    }
    buf.resize(buf.size() * 2);
  }
  if (chdir(dir.c_str()) != 0) {
    error = "Case directory " + dir + " cannot be entered: " + std::strerror(errno);
    return false;
  }
  gStart = buf.data();
  return true;
}

std::string commandLinePath(const std::string& path) {
  if (gStart.empty() || path.empty() || path[0] == '/') return path;
  return (gStart == "/" ? "" : gStart) + "/" + path;
}

}  // namespace kinflow
