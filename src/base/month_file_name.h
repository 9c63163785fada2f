// The name of a month's file: BEFORE, the month as YYYYMM, then AFTER.
#pragma once

#include <string>

namespace kinflow {

// monthFileName("./input/", 2000, 1, "_rain.bin") is "./input/200001_rain.bin".
std::string monthFileName(const char* before, int year, int month, const char* after);

}  // namespace kinflow
