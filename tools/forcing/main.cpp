// kinflow-forcing: hourly runoff from NetCDF files as kinflow's monthly
// forcing files of a case, and the forcing grid in its param.dat.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/input_file.h"
#include "base/safe_files.h"
#include "config/config_file.h"
#include "config/command_line.h"
#include "config/usage.h"
#include "case/param_file.h"
#include "case/run_settings.h"
#include "model/calendar.h"
#include "case_cells.h"
#include "forcing_grid.h"
#include "forcing_outputs.h"
#include "forcing_hours.h"
#include "gap_fill.h"
#include "little_endian.h"
#include "month_summary.h"
#include "runoff_file.h"
#include "runoff_units.h"
#include "text_forcing.h"

namespace kinflow {

namespace fs = std::filesystem;

namespace {

enum class Accumulation { None, Hour, Since00Utc };

struct Options {
  std::string caseDir, var, units;
  Accumulation accumulation = Accumulation::None;
  bool span = false;
  bool unitsOverride = false;
  int fillGaps = 0;  // longest gap filled, hours; 0: none
  bool allowExtreme = false;
  CalendarKind calendar = CalendarKind::Model;  // --calendar, or the case's kinflow.toml
  bool calendarGiven = false;
  std::vector<std::string> files;
  bool text = false;  // --text-grid or --text-cells
  TextForcing textKind = TextForcing::Grid;
};

[[noreturn]] void usageError(const std::string& what) {
  stopRun("kinflow-forcing: " + what + " (see --help)");
}

bool parseOptions(int argc, char** argv, Options& o) {
  CommandLine line;
  try {
    line = readCommandLine(kForcing, "kinflow-forcing", argc, argv, true);
  } catch (const CommandLineRefusal& refusal) {
    usageError(refusal.what());
  }
  const SettingValues& v = line.values;
  if (v.on("help")) {
    std::fputs(usageText(kForcing).c_str(), stdout);
    return false;
  }
  o.caseDir = v.text("case");
  o.var = v.text("var");
  o.units = v.text("units");
  const std::string kind = v.text("accumulated");
  o.accumulation = kind == "hour"          ? Accumulation::Hour
                   : kind == "since-00utc" ? Accumulation::Since00Utc
                                           : Accumulation::None;
  o.span = v.on("span");
  // A month of hours at most: an open gap then never reaches back past the
  // month before, which is still held.
  o.fillGaps = static_cast<int>(v.integer("fill_gaps"));
  o.allowExtreme = v.on("allow_extreme");
  o.calendar = v.text("calendar") == "standard" ? CalendarKind::Standard : CalendarKind::Model;
  o.calendarGiven = v.given("calendar");
  o.unitsOverride = v.on("units_override");
  o.files = line.operands;
  if (v.on("text_grid") && v.on("text_cells"))
    usageError("--text-grid and --text-cells exclude each other");
  o.text = v.on("text_grid") || v.on("text_cells");
  o.textKind = v.on("text_cells") ? TextForcing::Cells : TextForcing::Grid;
  if (o.caseDir.empty()) usageError("--case CASE is needed");
  if (o.text) {
    const char* const mode = o.textKind == TextForcing::Grid ? "--text-grid" : "--text-cells";
    if (!o.files.empty())
      usageError(joined(mode, " reads the case's text files, not ", o.files[0]));
    if (!o.var.empty() || !o.units.empty() || o.unitsOverride ||
        o.accumulation != Accumulation::None || o.fillGaps > 0 || o.allowExtreme || o.span) {
      usageError(joined(
          mode, " takes only --case: the text files are on param.dat's forcing grid and span"));
    }
    return true;
  }
  if (o.var.empty()) usageError("--var NAME is needed");
  if (o.files.empty()) usageError("no NetCDF file given");
  if (o.unitsOverride && o.units.empty()) usageError("--units-override needs --units U");
  return true;
}

std::string monthFile(const std::string& caseDir, const YearMonth& m) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d%02d_rain.bin", m.year, m.month);
  return (fs::path(caseDir) / "input" / name).string();
}

// Same cells in every file, whatever order their axes are stored in.
bool sameAxis(const RegularAxis& a, const RegularAxis& b) {
  const double tolerance = 1e-3 * a.step;
  return a.size == b.size && std::fabs(a.first - b.first) <= tolerance &&
         std::fabs(a.step - b.step) <= tolerance;
}

// The water of the 29 February hours the files hold and kinflow's calendar
// lacks, summed over every such day: hourly amounts as the months take them
// (since 00 UTC, each the difference with the hour before it on that day);
// a missing value adds nothing.
double leapDayWater(const Timeline& timeline, const std::vector<RunoffFile>& files,
                    const std::vector<RunoffScale>& scales, bool since00Utc, const Crop& crop,
                    RunoffReader& reader, const CaseCells& caseCells) {
  const std::size_t cells = static_cast<std::size_t>(crop.rows) * crop.cols;
  std::vector<LeapHour> hours = timeline.leapDay;
  std::stable_sort(hours.begin(), hours.end(), [](const LeapHour& a, const LeapHour& b) {
    return a.year != b.year ? a.year < b.year : a.hour < b.hour;
  });
  std::vector<double> total(cells, 0.0), previous(cells, std::nan("")), current;
  int previousYear = 0, previousHour = -2;
  for (const LeapHour& leap : hours) {
    reader.read(files[leap.source.file], leap.source.step, crop, current);
    const bool follows = leap.year == previousYear && leap.hour == previousHour + 1;
    for (std::size_t c = 0; c < cells; ++c) {
      const double amount = current[c] * scales[leap.source.file].toMillimetres;
      double value = amount;
      if (since00Utc && leap.hour > 0) value = follows ? amount - previous[c] : std::nan("");
      if (!std::isnan(value)) total[c] += value;
      previous[c] = amount;
    }
    previousYear = leap.year;
    previousHour = leap.hour;
  }
  return meanDepth(total, caseCells);
}

// The case's settings as kinflow reads them: param.dat with kinflow.toml's
// values over it. The calendar is kinflow.toml's when --calendar names none.
RunParameters caseSettings(Options& o, SettingValues& settings) {
  RunParameters merged;
  std::string error;
  // param.dat's own faults first, named with the case's path.
  if (!readParamFile((fs::path(o.caseDir) / "param.dat").string(), merged, error)) stopRun(error);
  if (!loadCaseParameters(o.caseDir, merged, error, &settings)) stopRun(error);
  if (!o.calendarGiven && settings.given("calendar")) {
    o.calendar = merged.calendar;
    sayLine(joined("Calendar ", settings.text("calendar"), ", from ",
                   (fs::path(o.caseDir) / kConfigFileName).string()));
  }
  return merged;
}

// A value kinflow-forcing writes into param.dat that kinflow.toml also gives
// would be overridden by it when the case runs: refused, naming the key.
void refuseWrittenKeys(const Options& o, const SettingValues& settings) {
  std::vector<const char*> written = {"inCol",  "inRow",  "lonRes",       "latRes",
                                      "inLon0", "inLat0", "inputInterval"};
  if (o.span) written.insert(written.end(), {"startYear", "endYear", "startMonth", "endMonth"});
  for (const char* key : written) {
    if (!settings.given(key)) continue;
    stopRun(joined(
        "kinflow-forcing: ", (fs::path(o.caseDir) / kConfigFileName).string(), " gives ", key,
        ", which kinflow-forcing writes into param.dat; the run would read kinflow.toml's instead "
        "(remove the key from kinflow.toml)"));
  }
}

int run(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) return 0;
  SettingValues settings;
  const RunParameters merged = caseSettings(o, settings);
  if (o.text) {
    convertTextForcing(o.caseDir, o.textKind, o.calendar, merged);
    return 0;
  }

  const std::string paramPath = (fs::path(o.caseDir) / "param.dat").string();
  RunParameters params;
  std::string error;
  // kinflow's own checks refuse a topography grid that is not filled in.
  if (!readParamFile(paramPath, params, error)) stopRun(error);
  // A case just prepared still holds prepare's placeholders (one forcing
  // cell, January 2000): its span can only be meant as the months written.
  if (!o.span && merged.inCol == 1 && merged.inRow == 1 && merged.startYear == 2000 &&
      merged.endYear == 2000 && merged.startMonth == 1 && merged.endMonth == 1) {
    o.span = true;
    sayLine(paramPath +
            " holds kinflow-prepare's placeholder span, 2000/01: it becomes the months "
            "written, as with --span");
  }
  refuseWrittenKeys(o, settings);
  // The topography grid as the run reads it, kinflow.toml's values included;
  // param.dat is written again with its own.
  const double cellDeg = merged.topoScale * 3.0 / 3600.0;
  TopographyExtent topography;
  topography.west = merged.swLon;
  topography.south = merged.swLat;
  topography.east = topography.west + merged.nCol * cellDeg;
  topography.north = topography.south + merged.nRow * cellDeg;

  // Every file is checked before anything is read from it.
  const RunoffUnits unitSystem;
  std::vector<RunoffFile> files;
  std::vector<RunoffScale> scales;
  std::string fileList;
  for (const std::string& path : o.files) {
    RunoffFile file = scanRunoffFile(path, o.var);
    if (!files.empty() &&
        (!sameAxis(file.lat, files[0].lat) || !sameAxis(file.lon, files[0].lon))) {
      stopRun(path + ": the grid of " + o.var + " differs from the one in " + files[0].path);
    }
    const std::string units = o.units.empty() ? file.units : o.units;
    if (units.empty()) stopRun(path + ": " + o.var + " has no units attribute; give --units");
    RunoffScale scale;
    if (!unitSystem.scaleOf(units, scale, error)) stopRun(path + ": " + o.var + " has " + error);
    // --units where the file says otherwise is a slip more often than a fix:
    // "mm" for data in metres writes a thousandth of the water.
    RunoffScale attributed;
    std::string unread;
    if (!o.units.empty() && !o.unitsOverride && !file.units.empty() &&
        unitSystem.scaleOf(file.units, attributed, unread) && !sameScale(scale, attributed)) {
      stopRun(path + ": --units \"" + o.units + "\" (" + describeScale(scale) +
              ") contradicts the units attribute \"" + file.units + "\" of " + o.var + " (" +
              describeScale(attributed) + "); --units-override takes --units instead");
    }
    if (scale.kind == RunoffKind::Amount && o.accumulation == Accumulation::None) {
      stopRun(path + ": " + o.var + " is in \"" + units +
              "\", an amount: say over what it accumulates with --accumulated hour or since-00utc");
    }
    if (scale.kind == RunoffKind::Rate && o.accumulation != Accumulation::None) {
      stopRun(path + ": " + o.var + " is in \"" + units +
              "\", a rate, yet --accumulated was given");
    }
    fileList += (fileList.empty() ? "" : ", ") + path;
    files.push_back(std::move(file));
    scales.push_back(scale);
  }

  ForcingPlacement place;
  if (!placeForcingGrid(files[0].lat, files[0].lon, topography, place, error))
    stopRun(files[0].path + ": " + error);
  const Crop& crop = place.crop;

  const Timeline timeline = placeHours(files, o.calendar);
  if (timeline.hours.empty())
    stopRun(fileList + ": holds only hours of 29 February, which kinflow's calendar lacks");
  std::vector<std::string> notes;
  const std::string lastPath =
      timeline.hours.empty() ? "" : files[timeline.hours.rbegin()->second.file].path;
  const std::vector<YearMonth> months =
      wholeMonths(timeline, fileList, notes, o.fillGaps > 0, lastPath, o.calendar);
  if (months.empty()) {
    stopRun(fileList + ": no whole month: the hours held run from " +
            describeHour(timeline.hours.begin()->first) + " to " +
            describeHour(timeline.hours.rbegin()->first) +
            " (a month needs the values stamped 01:00 on its first day to 00:00 after its last)");
  }

  sayLine(joined("Forcing grid: ", crop.cols, " x ", crop.rows, " cells (columns x rows) of ",
                 files[0].lon.step, " x ", files[0].lat.step,
                 " degrees, south-west cell centre at longitude ", place.lon0, ", latitude ",
                 place.lat0));
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string units = o.units.empty() ? files[f].units : o.units;
    if (f > 0 && units == (o.units.empty() ? files[f - 1].units : o.units)) continue;
    sayLine(joined(files[f].path, ": ", o.var, " in \"", units, "\", ",
                   scales[f].kind == RunoffKind::Rate ? "a rate" : "an amount", ", times ",
                   scales[f].toMillimetres, " gives ",
                   scales[f].kind == RunoffKind::Rate ? "mm/hr" : "mm"));
  }
  for (const std::string& note : notes) sayLine(note);

  // The forcing grid as param.dat will hold it, for finding the feeding cells.
  const RunParameters before = params;
  params.inCol = crop.cols;
  params.inRow = crop.rows;
  params.lonRes = static_cast<float>(files[0].lon.step);
  params.latRes = static_cast<float>(files[0].lat.step);
  params.inLon0 = static_cast<float>(place.lon0);
  params.inLat0 = static_cast<float>(place.lat0);
  RunParameters grid = merged;
  grid.inCol = params.inCol;
  grid.inRow = params.inRow;
  grid.lonRes = params.lonRes;
  grid.latRes = params.latRes;
  grid.inLon0 = params.inLon0;
  grid.inLat0 = params.inLat0;
  const CaseCells caseCells = findCaseCells(o.caseDir, grid);
  // And the rest of param.dat as it will be written: the span with --span.
  params.inputInterval = 3600;
  std::string spanText;
  if (o.span) {
    params.startYear = months.front().year;
    params.startMonth = months.front().month;
    params.endYear = months.back().year;
    params.endMonth = months.back().month;
    char text[48];
    std::snprintf(text, sizeof text, ", span %04d/%02d to %04d/%02d", params.startYear,
                  params.startMonth, params.endYear, params.endMonth);
    spanText = text;
  }

  std::error_code madeInput;
  fs::create_directories(fs::path(o.caseDir) / "input", madeInput);
  if (madeInput)
    stopRun(joined((fs::path(o.caseDir) / "input").string(),
                   " cannot be created: ", madeInput.message()));
  // Nothing under a real name changes before every file is complete (see ForcingOutputs).
  ForcingOutputs outputs(o.caseDir, before, params);
  const std::size_t cells = static_cast<std::size_t>(crop.rows) * crop.cols;
  const auto where = [&](std::size_t c) {
    return joined(
        " at longitude ", place.lon0 + static_cast<double>(c % crop.cols) * files[0].lon.step,
        ", latitude ", place.lat0 + static_cast<double>(c / crop.cols) * files[0].lat.step);
  };
  // Months not yet final: a gap open at a month's end is filled from the next.
  struct HeldMonth {
    YearMonth month;
    long firstHour;
    std::vector<float> values;
    std::vector<double> filledWater;  // mm per cell, over the month
    long long filledValues = 0;
  };
  std::deque<HeldMonth> held;
  std::vector<HourKey> keys;  // of every hour, by its number
  GapFiller filler(caseCells.feeds, o.fillGaps, [&](long t) {
    for (HeldMonth& m : held) {
      if (t >= m.firstHour && t < m.firstHour + static_cast<long>(m.values.size() / cells)) {
        return HourCells{m.values.data() + static_cast<std::size_t>(t - m.firstHour) * cells,
                         m.filledWater.data(), &m.filledValues};
      }
    }
    return HourCells{};  // not reached: gaps are refused before they grow that long
  });
  const auto fileOfHour = [&](long t) {
    const auto source = timeline.hours.find(keys[t]);
    return source == timeline.hours.end() ? fileList : files[source->second.file].path;
  };
  // A gap is refused once its end is seen, saying how long it is and what
  // fills it.
  const auto refuseGap = [&](GapFiller::Verdict verdict, std::size_t c, long start) {
    const std::string at =
        joined(fileOfHour(start), ": ", o.var, " has no value for the hour ",
               describeHour(keys[start]), where(c), ", a forcing cell that feeds the case");
    const long length = filler.gapLength();
    const std::string after = length > 1 ? joined(", nor for the ", length - 1,
                                                  length == 2 ? " hour" : " hours", " after it: ")
                                         : ": ";
    const std::string gap = joined("a gap of ", length, length == 1 ? " hour" : " hours");
    switch (verdict) {
      case GapFiller::Verdict::Refused:
        stopRun(joined(at, after, gap, " (--fill-gaps ", length, " fills it)"));
      case GapFiller::Verdict::TooLong:
        if (length == 0) {
          stopRun(joined(at, ", nor for the ", GapFiller::kLongest,
                         " hours after it: a gap longer than --fill-gaps "
                         "can fill (",
                         GapFiller::kLongest, " hours)"));
        }
        stopRun(joined(at, after, gap, ", longer than --fill-gaps ", o.fillGaps, " (--fill-gaps ",
                       length, " fills it)"));
      default:
        stopRun(at + ", and none before it: a gap at the start of the data cannot be filled");
    }
  };
  std::vector<std::string> summaries;
  // Amounts since 00 UTC taken as hourly ones look extreme too; the line that
  // names the real fault (the day's shape, known once every month is read)
  // comes first, and --allow-extreme, which would write wrong water, second.
  // Nothing is under a real name before the commit, so holding it is safe.
  std::string heldExtreme;
  const auto refuseExtreme = [&](const std::string& line) {
    if (o.accumulation != Accumulation::Hour) stopRun(line);
    if (heldExtreme.empty()) heldExtreme = line;
  };
  const auto finish = [&](HeldMonth& m) {
    const MonthWater water = monthWater(m.values, cells, caseCells);
    const std::string name = monthFile(o.caseDir, m.month);
    if (water.depth > kExtremeMonthDepth && !o.allowExtreme) {
      refuseExtreme(
          joined(name, ": ", water.depth, " mm of runoff in ", m.month.year, "/", m.month.month,
                 " over the ", caseCells.fromTopography ? "routed cells" : "forcing cells kept",
                 ", more than ", kExtremeMonthDepth, " mm in a month (--allow-extreme writes it)"));
    }
    summaries.push_back(joined("  ", water.depth, " mm over the ",
                               caseCells.fromTopography ? "routed cells" : "forcing cells kept",
                               ", largest hourly rate ", water.largestRate, " mm/hr"));
    if (m.filledValues > 0) {
      summaries.back() += joined("\n  gaps filled: ", m.filledValues, " values, ",
                                 meanDepth(m.filledWater, caseCells), " mm of it over the ",
                                 caseCells.fromTopography ? "routed cells" : "forcing cells kept");
    }
    toLittleEndian(m.values);
    outputs.addMonth(name, m.values);
  };
  std::vector<double> current, previousAmount(cells), amount(cells);
  std::vector<double> missingHour(cells, std::nan(""));
  // Since 00 UTC: each cell's last accumulation held this day and its hour
  // (0 before the day's first), so a gap's hours and the hour after it get
  // the amount across it.
  std::vector<double> dayAmount(cells, 0.0);
  std::vector<long> dayAmountHour(cells, -1);
  DailyShape shape(caseCells.feeds);
  RunoffReader reader;
  long long smallNegatives = 0;
  long t = 0;
  for (const YearMonth& m : months) {
    const int days = monthLength(m.year, m.month, o.calendar);
    held.push_back({m, t, std::vector<float>(static_cast<std::size_t>(days) * 24 * cells),
                    std::vector<double>(cells)});
    for (int d = 1; d <= days; ++d) {
      for (int h = 0; h < 24; ++h, ++t) {
        const HourKey key = hourKey(m.year, m.month, d, h);
        keys.push_back(key);
        const auto source = timeline.hours.find(key);
        double toMillimetres = 1.0;
        const std::string* path = &fileList;
        if (source == timeline.hours.end()) {
          current = missingHour;  // only with --fill-gaps: the month was refused otherwise
        } else {
          const RunoffFile& file = files[source->second.file];
          reader.read(file, source->second.step, crop, current);
          toMillimetres = scales[source->second.file].toMillimetres;
          path = &file.path;
        }
        for (std::size_t c = 0; c < cells; ++c) {
          amount[c] = current[c] * toMillimetres;
          if (o.accumulation == Accumulation::Hour) shape.put(h, c, amount[c]);
          // Since 00 UTC: the hour from 00:00 to 01:00 starts the count.
          double value = o.accumulation == Accumulation::Since00Utc && h > 0
                             ? amount[c] - previousAmount[c]
                             : amount[c];
          long sharedFrom = t;  // the first hour `value` is the amount of
          if (o.accumulation == Accumulation::Since00Utc) {
            if (h == 0) {
              dayAmount[c] = 0.0;
              dayAmountHour[c] = t - 1;
            } else if (std::isnan(previousAmount[c]) && !std::isnan(amount[c])) {
              value = amount[c] - dayAmount[c];
              sharedFrom = dayAmountHour[c] + 1;
            }
            if (!std::isnan(amount[c])) {
              dayAmount[c] = amount[c];
              dayAmountHour[c] = t;
            }
          }
          if (!std::isnan(value) && value < 0.0) {
            if (value <= -0.001) {
              stopRun(joined(
                  *path, ": ", o.var, " gives ", value, " mm for the hour ", describeHour(key),
                  where(c),
                  o.accumulation == Accumulation::Since00Utc
                      ? " (the amounts fall within the day, so they are not amounts since 00 UTC; "
                        "--accumulated hour may fit)"
                      : " (runoff cannot be negative)"));
            }
            ++smallNegatives;
            value = 0.0;
          }
          // The month files hold 32-bit floats: a value beyond them would be
          // written as inf, whatever --allow-extreme says. Where nothing is
          // fed it is missing, as NaN is.
          if (!std::isnan(value) && !std::isfinite(static_cast<float>(value))) {
            if (caseCells.feeds[c]) {
              stopRun(joined(*path, ": ", o.var, " gives ", value, " mm for the hour ",
                             describeHour(key), where(c),
                             ", which no 32-bit float of a month file can hold"));
            }
            value = std::nan("");
          }
          if (caseCells.feeds[c] &&
              value / static_cast<double>(t - sharedFrom + 1) > kExtremeHourlyRate &&
              !o.allowExtreme) {
            refuseExtreme(joined(*path, ": ", o.var, " gives ", value, " mm for the hour ",
                                 describeHour(key), where(c), ", more than ", kExtremeHourlyRate,
                                 " mm/hr (--allow-extreme writes it)"));
          }
          const GapFiller::Verdict verdict = filler.put(t, c, value, sharedFrom);
          if (verdict != GapFiller::Verdict::Kept) refuseGap(verdict, c, filler.gapStart(c));
        }
        std::swap(amount, previousAmount);
      }
    }
    // The month before is final now: no gap reaches back past it.
    if (held.size() == 2) {
      finish(held.front());
      held.pop_front();
    }
  }
  std::size_t openCell = 0;
  long openStart = 0;
  if (filler.openGap(openCell, openStart)) {
    stopRun(joined(fileOfHour(openStart), ": ", o.var, " has no value for the hour ",
                   describeHour(keys[openStart]), where(openCell),
                   ", a forcing cell that feeds the case, nor after it: a gap at the end of the "
                   "data cannot be filled"));
  }
  if (o.accumulation == Accumulation::Hour &&
      2 * shape.cellsRisingDaily() > shape.cellsWithRunoff()) {
    stopRun(joined(fileList, ": ", o.var, " rises through each day and drops back after 00 UTC in ",
                   shape.cellsRisingDaily(), " of the ", shape.cellsWithRunoff(),
                   " forcing cells with runoff that feed the case: amounts since 00 UTC, so "
                   "--accumulated since-00utc fits, not --accumulated hour"));
  }
  while (!held.empty()) {
    finish(held.front());
    held.pop_front();
  }
  if (!heldExtreme.empty()) stopRun(heldExtreme);
  outputs.commit();
  for (const std::string& path : outputs.removedMonths()) {
    sayLine(joined("Removed ", path, ": a month on the forcing grid param.dat held before"));
  }
  for (std::size_t k = 0; k < months.size(); ++k) {
    sayLine(joined("Wrote ", monthFile(o.caseDir, months[k]), " (",
                   monthLength(months[k].year, months[k].month, o.calendar), " days)"));
    sayLine(summaries[k]);
  }
  if (!caseCells.fromTopography) {
    sayLine(joined(o.caseDir,
                   "/topoData does not hold the case's rivers yet: every forcing cell kept is "
                   "taken to feed it"));
  }
  if (timeline.leapDayHours > 0) {
    sayLine(joined("29 February left out: ", timeline.leapDayHours, " hours, ",
                   leapDayWater(timeline, files, scales, o.accumulation == Accumulation::Since00Utc,
                                crop, reader, caseCells),
                   " mm over the ",
                   caseCells.fromTopography ? "routed cells" : "forcing cells kept"));
  }
  if (filler.missing() > 0) sayLine(joined("Missing values written as -9999: ", filler.missing()));
  if (filler.filled() > 0 && filler.shared() == 0)
    sayLine(joined("Gaps filled linearly: ", filler.filled(), " values"));
  if (filler.shared() > 0) {
    sayLine(joined("Gaps filled: ", filler.filled(), " values, ", filler.shared(),
                   " of them sharing the accumulation across their gap equally"));
  }
  if (smallNegatives > 0)
    sayLine(joined("Negative amounts above -0.001 mm set to 0: ", smallNegatives));

  sayLine(joined("Wrote ", paramPath, ": inCol ", params.inCol, ", inRow ", params.inRow,
                 ", lonRes ", params.lonRes, ", latRes ", params.latRes, ", inLon0 ", params.inLon0,
                 ", inLat0 ", params.inLat0, ", inputInterval 3600", spanText));
  return 0;
}

}  // namespace

}  // namespace kinflow

using namespace kinflow;

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
