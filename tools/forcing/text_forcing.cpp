#include "text_forcing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/console.h"
#include "case/param_file.h"
#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "forcing_outputs.h"
#include "little_endian.h"
#include "model/calendar.h"

namespace kinflow {

namespace fs = std::filesystem;

void convertTextForcing(const std::string& caseDir, TextForcing kind, CalendarKind calendar,
                        const RunParameters& params) {
  // param.dat is committed with the months as it is (the set's descriptor);
  // the grid and span read are the run's, kinflow.toml's values included.
  const std::string paramPath = (fs::path(caseDir) / "param.dat").string();
  RunParameters file;
  std::string error;
  if (!readParamFile(paramPath, file, error)) stopRun(error);
  const fs::path home = fs::absolute(caseDir);

  // The readers take their files as kinflow does, from the case directory.
  if (chdir(home.c_str()) != 0)
    stopRun(joined(caseDir, " cannot be entered: ", std::strerror(errno)));
  ForcingOutputs outputs(home.string(), file, file);

  const int inRow = params.inRow, inCol = params.inCol;
  const std::size_t cells = static_cast<std::size_t>(inRow) * inCol;
  ForcingGrid grid(static_cast<std::size_t>(inRow),
                   std::vector<ROF>(static_cast<std::size_t>(inCol)));
  for (int r = 0; r < inRow; ++r) {
    for (int c = 0; c < inCol; ++c) {
      grid[r][c].initialize();
      grid[r][c].row = r;
      grid[r][c].col = c;
    }
  }
  std::vector<std::string> written;
  int year = params.startYear, month = params.startMonth;
  // A missing file named as the case has it: the readers' own line names none.
  const auto needFile = [&](const std::string& name) {
    if (!fs::exists(name)) {
      stopRun(joined(
          (fs::path(caseDir) / fs::path(name).lexically_normal()).string(), ": no such file (",
          kind == TextForcing::Grid ? "--text-grid reads one for every month"
                                    : "--text-cells reads one for every forcing cell and month",
          " of param.dat's span)"));
    }
  };
  while (year < params.endYear || (year == params.endYear && month <= params.endMonth)) {
    if (kind == TextForcing::Grid) {
      needFile(textForcingName(year, month));
      read2DValueAsc(grid, year, month, inRow, inCol, calendar);
    } else {
      for (auto& row : grid) {
        for (ROF& cell : row) {
          needFile(cellForcingName(year, month, cell.row, cell.col));
          cell.readValue(year, month, calendar);
        }
      }
    }
    const int days = monthLength(year, month, calendar);
    // Hour by hour, each hour's grid south row first, as the binary reader takes it.
    std::vector<float> values(static_cast<std::size_t>(days) * 24 * cells);
    std::size_t at = 0;
    for (int d = 1; d <= days; ++d) {
      for (int h = 0; h < 24; ++h) {
        for (int r = 0; r < inRow; ++r) {
          for (int c = 0; c < inCol; ++c) values[at++] = grid[r][c].value[d][h];
        }
      }
    }
    toLittleEndian(values);
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d_rain.bin", year, month);
    outputs.addMonth((home / "input" / name).string(), values);
    written.push_back(
        joined("Wrote ", (fs::path(caseDir) / "input" / name).string(), " (", days, " days)"));
    if (++month == 13) {
      month = 1;
      ++year;
    }
  }
  outputs.commit();
  for (const std::string& line : written) sayLine(line);
}

}  // namespace kinflow
