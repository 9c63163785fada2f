#include "netcdf_calls.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kinflow {

namespace {

// The library's errors that stand for a failed read or write of the file; a
// positive status is a system error the library met (creating the file on a
// full disk: EACCES), itself no better a reason.
bool writingError(int status) {
  if (status > 0) return true;
  switch (status) {
    case NC_EHDFERR:
    case NC_EIO:
    case NC_ECANTWRITE:
    case NC_ECANTCREATE:
    case NC_EFILEMETA:
    case NC_EDIMMETA:
    case NC_EATTMETA:
    case NC_EVARMETA:
      return true;
    default:
      return false;
  }
}

// errno values a failed write leaves.
bool writeErrno(int error) {
  return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO || error == EROFS ||
         error == EACCES || error == EPERM || error == ENOMEM;
}

// What the system says now to a write at the end of `path`.
int askTheSystem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  int reason = 0;
  if (fstat(fd, &info) != 0) {
    reason = errno;
  } else if (pwrite(fd, "", 1, info.st_size) != 1) {
    reason = errno;
  }
  ::close(fd);
  if (reason != 0) return reason;
  struct statvfs space;
  if (statvfs(path.c_str(), &space) == 0 && space.f_bavail == 0) return ENOSPC;
  return 0;
}

}  // namespace

bool NetcdfCalls::ok(int status, const char* call) {
  if (status_ == NC_NOERR && status != NC_NOERR) {
    systemError_ = errno;
    status_ = status;
    call_ = call;
  }
  return status_ == NC_NOERR;
}

bool NetcdfCalls::failed() const { return status_ != NC_NOERR; }

std::string NetcdfCalls::line(const std::string& path) const {
  std::string text = path + ": " + call_ + ": " + nc_strerror(status_);
  if (!writingError(status_)) return text;
  const int reason = writeErrno(systemError_) ? systemError_ : askTheSystem(path);
  if (reason != 0 && reason == status_) return text;
  return text + " (" + (reason != 0 ? std::strerror(reason) : "the system gives no reason") + ")";
}

}  // namespace kinflow
