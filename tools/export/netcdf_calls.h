// The first failure of a run of NetCDF calls, and the line that names it
// with the system's reason: HDF5 says only "HDF error" when a write fails.
#pragma once
#include <string>

namespace kinflow {

class NetcdfCalls {
 public:
  // Notes the first failing status with the call's name and errno; true
  // while no call has failed.
  bool ok(int status, const char* call);
  bool failed() const;

  // "<path>: <call>: <library's message> (<system's reason>)": the reason
  // where the library's error is one of writing the file (HDF5, I/O), from
  // errno when the failed call left one of a failed write, else from the
  // system asked again: a byte appended to `path` (the file being written,
  // given up on anyway), or the file system's free space.
  std::string line(const std::string& path) const;

 private:
  int status_ = 0;
  std::string call_;
  int systemError_ = 0;
};

}  // namespace kinflow
