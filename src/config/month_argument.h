// A month on a command line, the one reading every program shares: YYYYMM or
// YYYY-MM, a four-digit year from 1 and a month 01 to 12; and a span of them,
// FROM..TO.
#pragma once
#include <string>

namespace kinflow {

struct MonthArgument {
  int year = 0;
  int month = 0;
};

// False for anything else ("2001-1", "200113", "20011", "").
bool readMonthArgument(const std::string& text, MonthArgument& month);

// FROM..TO, each a month as above, FROM not after TO.
bool readMonthRange(const std::string& text, MonthArgument& first, MonthArgument& last);

}  // namespace kinflow
