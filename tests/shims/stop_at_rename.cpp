// Preloaded into a program under test: the process kills itself (SIGKILL)
// just before its Nth rename, N from STOP_AT_RENAME, so a test can look at
// what every step of a commit leaves behind.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>

extern "C" int rename(const char* from, const char* to) {
  static int count = 0;
  const char* stop = std::getenv("STOP_AT_RENAME");
  if (stop != nullptr && ++count == std::atoi(stop)) std::raise(SIGKILL);
  using Rename = int (*)(const char*, const char*);
  const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}
