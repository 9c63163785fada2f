// Drawing with gnuplot: a script run in a child process, its complaints
// reduced to one line.
#pragma once
#include <cstddef>
#include <string>

#include "base/safe_files.h"

namespace kinflow {

// A string literal of gnuplot's single-quoted kind.
std::string gpQuote(const std::string& s);

// Runs gnuplot on `script`; false with `error` set when it cannot be started
// or fails.
bool runGnuplot(const std::string& script, std::string& error);

// The PNG gnuplot draws, under a temporary name made here beside `path`
// (base/safe_files.h): gnuplot is told to write to temporary(), and the file
// takes its name only when it is a whole PNG. A full disk or a killed plot
// never leaves a partial picture under the name. Throws Refusal when the
// temporary cannot be made.
class PngOutput {
 public:
  explicit PngOutput(const std::string& path);
  const std::string& temporary() const;
  // After gnuplot: a whole PNG is synced and renamed; otherwise false with
  // "<path> cannot be written: <reason>" in `error`, the temporary removed.
  bool commit(std::string& error);

 private:
  std::string path_;
  OutputSet set_;
  std::size_t file_ = 0;
};

}  // namespace kinflow
