// Each program's --help, made from the setting table: the program's own lines
// before and after its options, and each option's row.
#pragma once
#include <string>
#include <vector>

#include "config/setting.h"

namespace kinflow {

// The lines of `program`'s --help, in order.
std::vector<std::string> usageLines(Program program);

// The same as one text, a newline after each line.
std::string usageText(Program program);

}  // namespace kinflow
