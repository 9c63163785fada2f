// -C DIR: a command works as if started in DIR, while a path named on its
// command line keeps naming the file it named where the command was started.
#pragma once
#include <string>

namespace kinflow {

// Makes `dir` the current directory, remembering the one the command was
// started in; false with the line to print in `error` when it cannot.
bool enterWorkDirectory(const std::string& dir, std::string& error);

// A path from the command line, as it is to be opened: unchanged when it is
// absolute or no directory was entered, else the starting directory joined to
// it. Messages name the file by what this returns: the path as it was tried.
std::string commandLinePath(const std::string& path);

}  // namespace kinflow
