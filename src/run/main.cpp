// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works on the case in the current directory (or the one -C names); see
// --help for the options.
#include "base/console.h"
#include "run/case_check.h"
#include "run/month_loop.h"
#include "run/startup.h"

namespace {

int run(int argc, char** argv) {
  Options options;
  if (!startProgram(argc, argv, options)) return 0;
  PreparedCase c;
  setUpCase(options, c);
  const RunParameters& p = c.params;
  if (options.action == Options::Action::Check) {
    return checkCase(p, c.riverList, c.loaded, c.forcingGrid);
  }
  Progress progress(progressModeOf(options),
                    spanDays(p.startYear, p.startMonth, p.endYear, p.endMonth));
  simulateMonths(p, c.riverList, c.loaded, c.forcingGrid, progress);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
