#include "fresh_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool FreshFile::create(const std::string& path, std::string& error) {
  path_ = path;
  // The process id and a counter make the name this writer's own; O_EXCL
  // refuses any file, link or not, already there.
  static int serial = 0;
  temp_ = path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error = temp_ + ": " + std::strerror(errno);
    temp_.clear();
    return false;
  }
  return true;
}

FreshFile::~FreshFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

bool FreshFile::write(const void* data, std::size_t size, std::string& error) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = temp_ + ": " + std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FreshFile::close(std::string& error) {
  if (fd_ < 0) return true;
  const int status = ::close(fd_);
  fd_ = -1;
  if (status != 0) {
    error = temp_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool FreshFile::commit(std::string& error) {
  if (!close(error)) return false;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error = path_ + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}
