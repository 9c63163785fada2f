// The checks every forcing reader makes before it reads, and the same checks
// over the whole span at start-up.
#include <cstdint>
#include <sstream>

#include "base/console.h"
#include "base/input_file.h"
#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "model/calendar.h"

namespace kinflow {

void openForcingFile(const std::string& name, std::ifstream& in, std::ios::openmode mode) {
  const InputFile file = inspectInputFile(name);
  if (file.kind == InputFile::kNotRegular) stopRun(notRegularLine(name));
  if (file.regular()) in.open(name, mode);
  if (!in.is_open()) stopRun("ROF file cannot open.");
}

std::string binaryForcingProblem(const std::string& name, int month, int inRow, int inCol, int year,
                                 CalendarKind calendar) {
  const InputFile file = inspectInputFile(name);
  if (file.kind == InputFile::kMissing) return "ROF file cannot open.";
  if (!file.regular()) return notRegularLine(name);
  const int days = monthLength(year, month, calendar);
  const std::uint64_t expected =
      static_cast<std::uint64_t>(days) * 24 * static_cast<std::uint64_t>(inRow) * inCol * 4;
  // A short file would leave stale values in the month; a longer one is on
  // another grid (or holds more than the month), which the run would read as
  // this one.
  if (file.size == expected) return "";
  std::ostringstream line;
  line << name << ": expected " << expected << " bytes (" << days << " days x 24 hours x " << inRow
       << " x " << inCol << " values of 4 bytes), found " << file.size;
  return line.str();
}

void checkForcingFiles(int startYear, int startMonth, int monthCount, int inRow, int inCol,
                       CalendarKind calendar) {
  for (int k = 0; k < monthCount; ++k) {
    const int m = startMonth + k;
    const int year = startYear + (m - 1) / 12;
    const int month = (m - 1) % 12 + 1;
    const std::string name = binaryForcingName(year, month);
    const std::string problem = binaryForcingProblem(name, month, inRow, inCol, year, calendar);
    if (problem.empty()) continue;
    sayLine(name);
    stopRun(problem);
  }
}

}  // namespace kinflow
