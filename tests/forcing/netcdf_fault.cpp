// Preloaded into kinflow-forcing under test: makes a NetCDF library call
// behave as the library does on some damaged files. NETCDF_FAULT is
// "spin:FUNCTION" (loop for ever) or "crash:FUNCTION" (SIGSEGV), FUNCTION
// nc_open or nc_get_vara_double; other calls go to the library.
#include <dlfcn.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

void fault(const char* function) {
  const char* asked = std::getenv("NETCDF_FAULT");
  if (asked == nullptr) return;
  const char* colon = std::strchr(asked, ':');
  if (colon == nullptr || std::strcmp(colon + 1, function) != 0) return;
  if (std::strncmp(asked, "crash", 5) == 0) std::raise(SIGSEGV);
  volatile unsigned long long n = 0;
  for (;;) n = n + 1;
}

}  // namespace

extern "C" int nc_open(const char* path, int mode, int* ncid) {
  fault("nc_open");
  using Open = int (*)(const char*, int, int*);
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, "nc_open"))(path, mode, ncid);
}

extern "C" int nc_get_vara_double(int ncid, int varid, const std::size_t* start, const std::size_t* count,
                                  double* values) {
  fault("nc_get_vara_double");
  using Get = int (*)(int, int, const std::size_t*, const std::size_t*, double*);
  return reinterpret_cast<Get>(dlsym(RTLD_NEXT, "nc_get_vara_double"))(ncid, varid, start, count, values);
}
