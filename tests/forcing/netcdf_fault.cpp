// Preloaded into kinflow-forcing under test: makes a NetCDF library call
// behave as the library does on some damaged files. NETCDF_FAULT is
// "spin:FUNCTION" (loop for ever), "crash:FUNCTION" (SIGSEGV) or
// "eio:FUNCTION" (an HDF error with EIO in errno), FUNCTION nc_open or
// nc_get_vara_double; or, for nc_get_vara_double only, "flaky" (every
// second read gives other values), "wild" (1e30 at the first value) or
// "half" (0.5 there). Other calls go to the library.
#include <dlfcn.h>

#include <netcdf.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The kind of fault asked for FUNCTION ("spin", "crash", ...), or "".
std::string faultFor(const char* function) {
  const char* asked = std::getenv("NETCDF_FAULT");
  if (asked == nullptr) return "";
  const char* colon = std::strchr(asked, ':');
  if (colon == nullptr || std::strcmp(colon + 1, function) != 0) return "";
  return std::string(asked, colon);
}

// Spins or crashes when asked; true when the call is to fail with EIO.
bool fault(const char* function) {
  const std::string kind = faultFor(function);
  if (kind == "crash") std::raise(SIGSEGV);
  if (kind == "eio") return true;
  if (kind != "spin") return false;
  volatile unsigned long long n = 0;
  for (;;) n = n + 1;
}

}  // namespace

extern "C" int nc_open(const char* path, int mode, int* ncid) {
  if (fault("nc_open")) {
    errno = EIO;
    return NC_EHDFERR;
  }
  using Open = int (*)(const char*, int, int*);
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, "nc_open"))(path, mode, ncid);
}

extern "C" int nc_get_vara_double(int ncid, int varid, const std::size_t* start,
                                  const std::size_t* count, double* values) {
  if (fault("nc_get_vara_double")) {
    errno = EIO;
    return NC_EHDFERR;
  }
  using Get = int (*)(int, int, const std::size_t*, const std::size_t*, double*);
  const int status = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "nc_get_vara_double"))(
      ncid, varid, start, count, values);
  const std::string kind = faultFor("nc_get_vara_double");
  static unsigned long calls = 0;
  if (kind == "flaky" && ++calls % 2 == 0) values[0] += 1.0;
  if (kind == "wild") values[0] = 1e30;
  if (kind == "half") values[0] = 0.5;
  return status;
}
