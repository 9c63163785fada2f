#include "gnuplot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/console.h"

extern char** environ;

namespace kinflow {

std::string gpQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("''") : std::string(1, c);
  return q + "'";
}

PngOutput::PngOutput(const std::string& path) : path_(path), file_(set_.add(path)) {}

const std::string& PngOutput::temporary() const { return set_.temporary(file_); }

namespace {

// A whole PNG: its signature first and its IEND chunk last.
bool wholePng(const std::string& path, int& reason) {
  std::string bytes;
  InputFile file;
  if (!readInput(path, bytes, file)) {
    reason = file.error != 0 ? file.error : EIO;
    return false;
  }
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  static const char kEnd[] = "IEND\xae\x42\x60\x82";
  const bool whole = bytes.size() >= 8 + 12 && bytes.compare(0, 8, kSignature, 8) == 0 &&
                     bytes.compare(bytes.size() - 8, 8, kEnd, 8) == 0;
  if (whole) return true;
  // gnuplot does not say why its picture ended early: the file system does.
  struct statvfs space;
  reason = statvfs(path.c_str(), &space) == 0 && space.f_bavail == 0 ? ENOSPC : EIO;
  return false;
}

}  // namespace

bool PngOutput::commit(std::string& error) {
  int reason = 0;
  if (!wholePng(temporary(), reason)) {
    set_.abandon();
    error = outputFailureLine(path_, "", reason);
    return false;
  }
  try {
    set_.commit();
  } catch (const Refusal& refusal) {
    error = refusal.what();
    return false;
  }
  return true;
}

namespace {

std::string lastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t^") != std::string::npos) last = line;
  }
  return last;
}

}  // namespace

bool runGnuplot(const std::string& script, std::string& error) {
  ScratchFile scriptFile("kinflow-plot-script");
  scriptFile.write(script);
  ScratchFile errFile("kinflow-plot-stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errFile.descriptor(), STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string prog = "gnuplot";
  std::string arg = scriptFile.path();
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "gnuplot cannot be started (" + std::string(std::strerror(spawned)) +
            "); install the Debian package gnuplot-nox";
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string why = lastLine(errFile.path());
    error = "gnuplot failed" + (why.empty() ? std::string() : ": " + why);
    return false;
  }
  return true;
}

}  // namespace kinflow
