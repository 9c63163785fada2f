// Prints the pow path a run would choose for the scheme's exponent, so that
// tests can watch the choice under another environment.
#include <cstdio>

#include "mathx/pow_lanes.h"

using namespace kinflow;

int main() {
  const double m = 1.666667;
  std::printf("%s\n", mathx::pathName(mathx::choosePowPath((m - 1.0) / m)));
  return 0;
}
