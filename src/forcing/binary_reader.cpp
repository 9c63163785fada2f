// Monthly binary forcing: native 32-bit floats, day, hour, row from the
// south, column. Read a day's hour grids per pass.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "base/console.h"
#include "model/calendar.h"

namespace kinflow {

void read2DValueGrads(ForcingGrid& forcingGrid, int year, int month, int inRow, int inCol,
                      CalendarKind calendar) {
  const std::string name = binaryForcingName(year, month);
  sayLine(name);
  loadBinaryForcing(forcingGrid, name, month, inRow, inCol, year, calendar);
}

void loadBinaryForcing(ForcingGrid& forcingGrid, const std::string& name, int month, int inRow,
                       int inCol, int year, CalendarKind calendar) {
  // Checked before anything of the month is touched.
  const std::string problem = binaryForcingProblem(name, month, inRow, inCol, year, calendar);
  if (!problem.empty()) stopRun(problem);
  std::ifstream in;
  openForcingFile(name, in, std::ios::binary);

  const int days = monthLength(year, month, calendar);
  const std::size_t cellsPerHour = static_cast<std::size_t>(inRow) * inCol;

  for (auto& row : forcingGrid) {
    for (ROF& cell : row) cell.renewValue(year, month, calendar);
  }

  // A day of hour grids at a time, then each cell's 24 hours written side by
  // side: one pass over the forcing records a day instead of one an hour,
  // each a scattered write per cell.
  std::vector<float> dayGrids(cellsPerHour * 24);
  const std::streamsize hourBytes = static_cast<std::streamsize>(cellsPerHour * sizeof(float));
  for (int d = 1; d <= days; ++d) {
    for (int h = 0; h < 24; ++h) {
      if (!in.read(reinterpret_cast<char*>(&dayGrids[cellsPerHour * h]), hourBytes)) {
        std::ostringstream line;
        line << name << ": read failed at day " << d << ", hour " << h;
        stopRun(line.str());
      }
    }
    std::size_t at = 0;
    for (int r = 0; r < inRow; ++r) {
      for (int c = 0; c < inCol; ++c, ++at) {
        float* const hours = forcingGrid[r][c].value[d];
        for (int h = 0; h < 24; ++h) hours[h] = dayGrids[cellsPerHour * h + at];
      }
    }
  }
}

}  // namespace kinflow
