#include "config/month_argument.h"

namespace kinflow {

namespace {

bool digits(const std::string& text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool readMonthArgument(const std::string& text, MonthArgument& m) {
  const bool dashed = text.size() == 7 && text[4] == '-';
  if (text.size() != 6 && !dashed) return false;
  int year = 0, month = 0;
  if (!digits(text, 0, 4, year) || !digits(text, dashed ? 5 : 4, 2, month)) return false;
  if (year < 1 || month < 1 || month > 12) return false;
  m.year = year;
  m.month = month;
  return true;
}

bool readMonthRange(const std::string& text, MonthArgument& first, MonthArgument& last) {
  const std::size_t dots = text.find("..");
  if (dots == std::string::npos) return false;
  if (!readMonthArgument(text.substr(0, dots), first) ||
      !readMonthArgument(text.substr(dots + 2), last)) {
    return false;
  }
  return first.year < last.year || (first.year == last.year && first.month <= last.month);
}

}  // namespace kinflow
