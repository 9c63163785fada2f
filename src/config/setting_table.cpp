// The rows. Within a program the order is that of its --help; param.dat's 23
// values come first, in the file's order, which is also kinflow.toml's.
#include <cfloat>
#include <climits>

#include "config/setting.h"

namespace {

constexpr unsigned kRuns = kKinflow | kKinflowMpi;
constexpr double kIntMax = INT_MAX;
constexpr double kIntMin = INT_MIN;
constexpr double kFloatMax = FLT_MAX;
constexpr double kDoubleMax = DBL_MAX;

// A value of param.dat: a key of kinflow.toml only.
Setting parameter(const char* name, SettingKind kind, const char* unit, double low, double high,
                  bool lowExclusive, const char* needs) {
  return Setting{name, "", kind, nullptr, "", unit, low, high, lowExclusive, "", "", needs, "", nullptr,
                 kRuns, true};
}

std::vector<Setting> makeTable() {
  using K = SettingKind;
  return {
      // ---- param.dat, in file order ----
      parameter("topoScale", K::Integer, "3 arc-seconds", 1, kIntMax, false, "a whole number greater than 0"),
      parameter("nCol", K::Integer, "cells", 1, kIntMax, false, "a whole number greater than 0"),
      parameter("nRow", K::Integer, "cells", 1, kIntMax, false, "a whole number greater than 0"),
      parameter("swLon", K::Real, "degrees", -kFloatMax, kFloatMax, false, "a number of degrees"),
      parameter("swLat", K::Real, "degrees", -90, 90, false, "a number of degrees from -90 to 90"),
      parameter("inCol", K::Integer, "cells", 1, kIntMax, false, "a whole number greater than 0"),
      parameter("inRow", K::Integer, "cells", 1, kIntMax, false, "a whole number greater than 0"),
      parameter("lonRes", K::Real, "degrees", 0, kFloatMax, true, "a number of degrees greater than 0"),
      parameter("latRes", K::Real, "degrees", 0, kFloatMax, true, "a number of degrees greater than 0"),
      parameter("inLon0", K::Real, "degrees", -kFloatMax, kFloatMax, false, "a number of degrees"),
      parameter("inLat0", K::Real, "degrees", -kFloatMax, kFloatMax, false, "a number of degrees"),
      parameter("inputInterval", K::Integer, "s", kIntMin, kIntMax, false, "a whole number of seconds"),
      parameter("startYear", K::Integer, "", 1, 9999, false, "a year from 1 to 9999"),
      parameter("endYear", K::Integer, "", 1, 9999, false, "a year from 1 to 9999"),
      parameter("startMonth", K::Integer, "", 1, 12, false, "a month from 1 to 12"),
      parameter("endMonth", K::Integer, "", 1, 12, false, "a month from 1 to 12"),
      parameter("timeStep", K::Integer, "s", 1, kIntMax, false, "a whole number of seconds greater than 0"),
      parameter("spaceSteps", K::Integer, "", 1, kIntMax, false, "a whole number of at least 1"),
      parameter("weight", K::Real, "", 0, 1, false, "a number from 0 to 1"),
      parameter("nSlope", K::Real, "s m-1/3", 0, kDoubleMax, true, "a number greater than 0"),
      parameter("nChannel", K::Real, "s m-1/3", 0, kDoubleMax, true, "a number greater than 0"),
      parameter("areaThreshold", K::Integer, "cells", kIntMin, kIntMax, false, "a whole number"),
      parameter("initRunoff", K::Real, "mm/hr", 0, kDoubleMax, false, "a number of at least 0"),

      // ---- kinflow and kinflow-mpi ----
      {"directory", "-C", K::Directory, nullptr, "DIR", "", 0, 0, false, "", "", "a directory", "",
       "run the case in DIR", kRuns, false},
      {"check", "--check", K::Bool, "true", "", "", 0, 0, false, "", "false", "", "",
       "check the whole case, every month's forcing file included, and\n"
       "summarise it; computes nothing and writes nothing",
       kRuns, false},
      {"progress", "--progress", K::Word, "on", "", "", 0, 0, false, "auto|on|off", "auto", "", "",
       "show progress on standard error even when it is not a terminal\n"
       "(then one line per day instead of a line redrawn in place)",
       kRuns, false},
      {"progress", "--no-progress", K::Word, "off", "", "", 0, 0, false, "auto|on|off", "auto", "", "",
       "show no progress", kRuns, false},
      {"gauges", "--gauges", K::Path, nullptr, "FILE", "", 0, 0, false, "", "", "a file", "",
       "write output/YYYYMM_gauges.csv every month: the hourly discharge at\n"
       "each gauge of FILE (CSV lines: name, lat, lon in degrees), snapped to\n"
       "the simulated river cell of largest flow accumulation nearby",
       kRuns, true},
      {"snap", "--snap", K::Integer, nullptr, "N", "cells", 0, 1000, false, "", "3",
       "a whole number of cells from 0 to 1000", "", "the radius of that search, in cells (default 3)",
       kRuns, true},
      {"water_balance", "--water-balance", K::Bool, "true", "", "", 0, 0, false, "", "false", "true or false", "",
       "write output/YYYYMM_waterBalance.csv every month: inflow, outflow,\n"
       "storage change and residual of every selected river",
       kRuns, true},
      {"scheme", "--scheme", K::Word, nullptr, "NAME", "", 0, 0, false, "linear|nonlinear", "linear",
       "linear or nonlinear", "",
       "the kinematic-wave scheme: linear (the default, theta-weighted with\n"
       "a celerity) or nonlinear (each segment's continuity solved exactly\n"
       "for the new storage, so water is conserved; see docs/model.md)",
       kRuns, true, "scheme"},
      {"cell_extent", "--true-cell-extent", K::Word, "true", "", "", 0, 0, false, "fixed|true", "fixed",
       "fixed or true", "",
       "both width rules take a cell as topoScale x 92.6886 m from\n"
       "north to south instead of the fixed 926.6 m",
       kRuns, true, "cellExtent"},
      {"calendar", "--calendar", K::Word, nullptr, "NAME", "", 0, 0, false, "model|standard", "model",
       "model or standard", "",
       "the calendar of the months: model (the default: every February of\n"
       "28 days) or standard (February of 29 days in leap years)",
       kRuns, true, "calendar"},
      {"start", "--start", K::Word, nullptr, "NAME", "", 0, 0, false, "initRunoff|steady", "initRunoff",
       "initRunoff or steady", "",
       "how a run that continues no saved state starts: initRunoff (the\n"
       "default: param.dat's initial runoff height) or steady",
       kRuns, true, "start"},
      {"spinup_months", "--spinup-months", K::Integer, nullptr, "N", "months", 0, kIntMax, false, "", "0",
       "a whole number of months, 0 or more", "",
       "months run before the first and not written (default 0)", kRuns, true, "spinupMonths"},
      {"write_config", "--write-config", K::Bool, "true", "", "", 0, 0, false, "", "false", "", "",
       "write kinflow.toml: every setting of this run by name, from\n"
       "param.dat and the options given; refused when kinflow.toml exists",
       kRuns, false},
      {"plan", "--plan", K::Integer, nullptr, "R", "ranks", 1, 1000000, false, "", "", "a number of ranks from 1 to 1000000",
       "", "print the plan for R ranks (units, basins and the work of each)\nand stop", kKinflowMpi, false},
      {"help", "-h", K::Bool, "true", "", "", 0, 0, false, "", "false", "", nullptr, nullptr, kRuns, false},
      {"help", "--help", K::Bool, "true", "", "", 0, 0, false, "", "false", "", "-h, --help", "show this help",
       kRuns, false},
      {"version", "--version", K::Bool, "true", "", "", 0, 0, false, "", "false", "", "", "show the version",
       kRuns, false},
  };
}

}  // namespace

const std::vector<Setting>& settingTable() {
  static const std::vector<Setting> table = makeTable();
  return table;
}

std::vector<const Setting*> settingsOf(Program program) {
  std::vector<const Setting*> rows;
  for (const Setting& s : settingTable()) {
    if ((s.programs & program) != 0) rows.push_back(&s);
  }
  return rows;
}

const Setting* fileSetting(const std::string& name) {
  for (const Setting& s : settingTable()) {
    if (s.inFile && name == s.name) return &s;
  }
  return nullptr;
}

std::vector<const Setting*> fileSettings() {
  static const std::vector<const Setting*> rows = [] {
    std::vector<const Setting*> list;
    for (const Setting& s : settingTable()) {
      bool seen = false;
      for (const Setting* r : list) seen = seen || std::string(r->name) == s.name;
      if (s.inFile && !seen) list.push_back(&s);
    }
    return list;
  }();
  return rows;
}

std::string choiceList(const Setting& setting) {
  std::vector<std::string> words;
  std::string word;
  for (const char* c = setting.choices;; ++c) {
    if (*c == '|' || *c == '\0') {
      words.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word += *c;
    }
  }
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
    list += words[i];
  }
  return list;
}
