#include "run/console.h"

#include <cstdio>
#include <cstdlib>

void sayLine(const std::string& line) {
  std::string whole = line;
  whole.push_back('\n');
  std::fwrite(whole.data(), 1, whole.size(), stdout);  // stdio locks the stream per call
  std::fflush(stdout);
}

void stopRun(const std::string& line) {
  sayLine(line);
  std::exit(1);
}
