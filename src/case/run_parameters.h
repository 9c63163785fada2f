// The run parameters of ./param.dat: 23 values in file order plus the
// derived number of finite-difference sub-steps per forcing interval.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "model/calendar.h"

#include "model/scheme_kind.h"

namespace kinflow {

// The state the reaches start from (--start): param.dat's initRunoff over each
// cell's flow accumulation, or the steady discharge of the first month's mean
// runoff over each reach's upstream area.
enum class StartKind { InitRunoff, Steady };

struct RunParameters {
  int topoScale = 0;   // cell size in units of 3 arc-seconds
  int nCol = 0;        // topography grid columns (west to east)
  int nRow = 0;        // topography grid rows
  float swLon = 0.0f;  // south-west outer corner of the topography grid, degrees
  float swLat = 0.0f;
  int inCol = 0;        // forcing grid columns
  int inRow = 0;        // forcing grid rows
  float lonRes = 0.0f;  // forcing grid spacing, degrees
  float latRes = 0.0f;
  float inLon0 = 0.0f;  // centre of the south-west forcing cell, degrees
  float inLat0 = 0.0f;
  int inputInterval = 0;  // seconds covered by one forcing value
  int startYear = 0;
  int endYear = 0;
  int startMonth = 0;
  int endMonth = 0;
  int timeStep = 0;                        // finite-difference time step, seconds
  int spaceSteps = 0;                      // finite-difference segments per reach
  double weight = 0.0;                     // implicit weighting factor theta
  double nSlope = 0.0;                     // Manning n of slope reaches
  double nChannel = 0.0;                   // Manning n of channel reaches
  int areaThreshold = 0;                   // flowAcc above this makes a channel reach
  double initRunoff = 0.0;                 // initial runoff height, mm/hr
  int subSteps = 0;                        // inputInterval / timeStep, truncated
  SchemeKind scheme = SchemeKind::Linear;  // --scheme, not a value of the file
  // Not a value of the file: --true-cell-extent, both width rules taking a
  // cell as topoScale x 92.6886 m from north to south instead of 926.6 m.
  bool trueCellExtent = false;
  // Not values of the file: --calendar, --start and --spinup-months.
  CalendarKind calendar = CalendarKind::Model;
  StartKind start = StartKind::InitRunoff;
  int spinupMonths = 0;  // months computed before the run and not written
};

// The north-south extent both width rules give a cell, metres.
double widthRuleExtent(const RunParameters& params);

// One line for a case whose cells are not 30 arc-seconds (topoScale 10): the
// factor by which the fixed extent of the width rules differs from a cell's
// true one, and the option that uses the true one; "" for topoScale 10.
std::string cellExtentNote(const RunParameters& params);

// Values of param.dat by name, as kinflow.toml gives them.
using ParameterValues = std::vector<std::pair<std::string, double>>;

// Start-up: reads ./param.dat, echoes every value, and stops the run with one
// line and exit status 1 on a missing file, a missing or unreadable value, or
// a value the run cannot work with. A value named in `overrides` replaces the
// file's before it is echoed and checked; `replaced` then receives the file's
// value of each that this changed (a file without the value is still refused).
RunParameters readRunParameters(const ParameterValues& overrides = {},
                                ParameterValues* replaced = nullptr);

// Months from the start month to the end month, both included; start-up's
// year range keeps it well within int.
int monthCount(const RunParameters& params);

// The same file read silently, for the companion tools. Returns false and
// fills `error` with the reason when the file cannot be used. `overrides`
// replace the file's values before they are checked, as for kinflow.
bool loadRunParameters(const std::string& path, RunParameters& params, std::string& error,
                       const ParameterValues& overrides = {});

// The text of a param.dat read with the same checks, silently: what a tool
// about to write one asks first, so that it never writes a case kinflow
// refuses. `error` is the line kinflow would print.
bool parseRunParameters(const std::string& text, RunParameters& params, std::string& error,
                        const ParameterValues& overrides = {});

}  // namespace kinflow
