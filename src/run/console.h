// Every message of the program goes to standard output as one whole line.
#pragma once
#include <string>

// Writes the line and a newline with a single stdio call and flushes, so lines
// written by different threads never tear inside a line.
void sayLine(const std::string& line);

// Bad input: one line saying what is wrong, then exit status 1.
[[noreturn]] void stopRun(const std::string& line);
