// Every message of the program goes to standard output as one whole line.
#pragma once
#include <sstream>
#include <string>

// Writes the line and a newline with a single stdio call and flushes, so lines
// written by different threads never tear inside a line.
void sayLine(const std::string& line);

// Bad input: one line saying what is wrong, then exit status 1.
[[noreturn]] void stopRun(const std::string& line);

// One message line from its parts, numbers in the stream's default format
// (integers in decimal, reals with six significant digits).
template <typename... Parts>
std::string joined(const Parts&... parts) {
  std::ostringstream line;
  (line << ... << parts);
  return line.str();
}
