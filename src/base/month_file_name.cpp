#include "base/month_file_name.h"

#include <cstdio>

namespace kinflow {

std::string monthFileName(const char* before, int year, int month, const char* after) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%04d%02d%s", before, year, month, after);
  return name;
}

}  // namespace kinflow
