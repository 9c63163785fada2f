#include "base/console.h"

#include <csignal>
#include <cstdio>
#include <new>

void sayLine(const std::string& line) {
  std::string whole = line;
  whole.push_back('\n');
  std::fwrite(whole.data(), 1, whole.size(), stdout);  // stdio locks the stream per call
  std::fflush(stdout);
}

void stopRun(const std::string& line) { throw Refusal(line); }

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

int runRefusable(int (*body)(int, char**), int argc, char** argv) {
  ignoreFileSizeSignal();
  try {
    return body(argc, argv);
  } catch (const Refusal& refusal) {
    sayLine(refusal.what());
  } catch (const std::bad_alloc&) {
    sayLine("Not enough memory to continue the run");
  }
  return 1;
}
