// kinflow-forcing: hourly runoff from NetCDF files as kinflow's monthly
// forcing files of a case, and the forcing grid in its param.dat.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "case/param_file.h"
#include "forcing/ROF.h"
#include "forcing_grid.h"
#include "forcing_hours.h"
#include "runoff_file.h"
#include "runoff_units.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "Usage: kinflow-forcing --case CASE --var NAME [--units U] [--accumulated hour|since-00utc]\n"
    "                       [--span] FILE.nc...\n"
    "Writes CASE/input/YYYYMM_rain.bin (mm/hr, south row first) for every whole month the files\n"
    "hold and the forcing grid into CASE/param.dat (inCol, inRow, lonRes, latRes, inLon0, inLat0,\n"
    "inputInterval 3600). The topography grid is read from CASE/param.dat.\n"
    "\n"
    "  --case CASE        the case directory\n"
    "  --var NAME         the runoff variable, over time, latitude and longitude, hourly\n"
    "  --units U          units to use instead of the variable's units attribute\n"
    "  --accumulated hour         the values are amounts over the hour ending at the stamp\n"
    "  --accumulated since-00utc  the values are amounts since 00 UTC (the hour ending at 01:00\n"
    "                             is taken as it is; later hours are differences)\n"
    "  --span             also set param.dat's start and end year and month to the months written\n"
    "  --help             show this text\n"
    "\n"
    "A value stamped HH:00 covers the hour before the stamp: kinflow's hour HH of that day (00:00 is\n"
    "hour 24 of the day before). 29 February is left out. Missing values become -9999.\n";

enum class Accumulation { None, Hour, Since00Utc };

struct Options {
  std::string caseDir, var, units;
  Accumulation accumulation = Accumulation::None;
  bool span = false;
  std::vector<std::string> files;
};

[[noreturn]] void usageError(const std::string& what) {
  stopRun("kinflow-forcing: " + what + " (see --help)");
}

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return false;
    } else if (arg == "--case") {
      o.caseDir = value();
    } else if (arg == "--var") {
      o.var = value();
    } else if (arg == "--units") {
      o.units = value();
    } else if (arg == "--accumulated") {
      const std::string kind = value();
      if (kind == "hour") {
        o.accumulation = Accumulation::Hour;
      } else if (kind == "since-00utc") {
        o.accumulation = Accumulation::Since00Utc;
      } else {
        usageError("--accumulated takes hour or since-00utc, not " + kind);
      }
    } else if (arg == "--span") {
      o.span = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      usageError("unknown option " + arg);
    } else {
      o.files.push_back(arg);
    }
  }
  if (o.caseDir.empty()) usageError("--case CASE is needed");
  if (o.var.empty()) usageError("--var NAME is needed");
  if (o.files.empty()) usageError("no NetCDF file given");
  return true;
}

// Month files are written under temporary names and renamed only when every
// month has been read without a refusal; a refusal removes them.
class StagedFiles {
 public:
  ~StagedFiles() {
    for (const auto& [temporary, final] : files_) std::remove(temporary.c_str());
  }
  void write(const std::string& final, const std::vector<float>& values) {
    const std::string temporary = final + ".tmp";
    files_.emplace_back(temporary, final);
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) stopRun(joined(final, " cannot be written: ", std::strerror(errno)));
    const bool written = std::fwrite(values.data(), sizeof(float), values.size(), f) == values.size();
    if (std::fclose(f) != 0 || !written) stopRun(joined(final, " cannot be written: ", std::strerror(errno)));
  }
  void commit() {
    for (const auto& [temporary, final] : files_) {
      if (std::rename(temporary.c_str(), final.c_str()) != 0) {
        stopRun(joined(final, " cannot be written: ", std::strerror(errno)));
      }
    }
    files_.clear();
  }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
};

// Little-endian on every host, as kinflow's forcing files are.
void toLittleEndian(std::vector<float>& values) {
  const std::uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  if (first == 1) return;
  for (float& v : values) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::memcpy(&v, b, 4);
  }
}

std::string monthFile(const std::string& caseDir, const YearMonth& m) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d%02d_rain.bin", m.year, m.month);
  return (fs::path(caseDir) / "input" / name).string();
}

// Same cells in every file, whatever order their axes are stored in.
bool sameAxis(const RegularAxis& a, const RegularAxis& b) {
  const double tolerance = 1e-3 * a.step;
  return a.size == b.size && std::fabs(a.first - b.first) <= tolerance && std::fabs(a.step - b.step) <= tolerance;
}

int run(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) return 0;

  const std::string paramPath = (fs::path(o.caseDir) / "param.dat").string();
  RunParameters params;
  std::string error;
  // kinflow's own checks refuse a topography grid that is not filled in.
  if (!readParamFile(paramPath, params, error)) stopRun(error);
  const double cellDeg = params.topoScale * 3.0 / 3600.0;
  TopographyExtent topography;
  topography.west = params.swLon;
  topography.south = params.swLat;
  topography.east = topography.west + params.nCol * cellDeg;
  topography.north = topography.south + params.nRow * cellDeg;

  // Every file is checked before anything is read from it.
  const RunoffUnits unitSystem;
  std::vector<RunoffFile> files;
  std::vector<RunoffScale> scales;
  std::string fileList;
  for (const std::string& path : o.files) {
    RunoffFile file = scanRunoffFile(path, o.var);
    if (!files.empty() && (!sameAxis(file.lat, files[0].lat) || !sameAxis(file.lon, files[0].lon))) {
      stopRun(path + ": the grid of " + o.var + " differs from the one in " + files[0].path);
    }
    const std::string units = o.units.empty() ? file.units : o.units;
    if (units.empty()) stopRun(path + ": " + o.var + " has no units attribute; give --units");
    RunoffScale scale;
    if (!unitSystem.scaleOf(units, scale, error)) stopRun(path + ": " + o.var + " has " + error);
    if (scale.kind == RunoffKind::Amount && o.accumulation == Accumulation::None) {
      stopRun(path + ": " + o.var + " is in \"" + units +
              "\", an amount: say over what it accumulates with --accumulated hour or since-00utc");
    }
    if (scale.kind == RunoffKind::Rate && o.accumulation != Accumulation::None) {
      stopRun(path + ": " + o.var + " is in \"" + units + "\", a rate, yet --accumulated was given");
    }
    fileList += (fileList.empty() ? "" : ", ") + path;
    files.push_back(std::move(file));
    scales.push_back(scale);
  }

  ForcingPlacement place;
  if (!placeForcingGrid(files[0].lat, files[0].lon, topography, place, error)) stopRun(files[0].path + ": " + error);
  const Crop& crop = place.crop;

  const Timeline timeline = placeHours(files);
  if (timeline.hours.empty()) stopRun(fileList + ": holds only hours of 29 February, which kinflow's calendar lacks");
  std::vector<std::string> notes;
  const std::vector<YearMonth> months = wholeMonths(timeline, fileList, notes);
  if (months.empty()) {
    stopRun(fileList + ": no whole month: the hours held run from " + describeHour(timeline.hours.begin()->first) +
            " to " + describeHour(timeline.hours.rbegin()->first) +
            " (a month needs the values stamped 01:00 on its first day to 00:00 after its last)");
  }

  sayLine(joined("Forcing grid: ", crop.cols, " x ", crop.rows, " cells (columns x rows) of ", files[0].lon.step,
                 " x ", files[0].lat.step, " degrees, south-west cell centre at longitude ", place.lon0,
                 ", latitude ", place.lat0));
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string units = o.units.empty() ? files[f].units : o.units;
    if (f > 0 && units == (o.units.empty() ? files[f - 1].units : o.units)) continue;
    sayLine(joined(files[f].path, ": ", o.var, " in \"", units, "\", ",
                   scales[f].kind == RunoffKind::Rate ? "a rate" : "an amount", ", times ",
                   scales[f].toMillimetres, " gives ", scales[f].kind == RunoffKind::Rate ? "mm/hr" : "mm"));
  }
  for (const std::string& note : notes) sayLine(note);

  fs::create_directories(fs::path(o.caseDir) / "input");
  StagedFiles staged;
  const std::size_t cells = static_cast<std::size_t>(crop.rows) * crop.cols;
  std::vector<double> current, previousAmount(cells), amount(cells);
  RunoffReader reader;
  long long missing = 0, smallNegatives = 0;
  for (const YearMonth& m : months) {
    const int days = dayMonth[m.month - 1];
    std::vector<float> values(static_cast<std::size_t>(days) * 24 * cells);
    float* out = values.data();
    for (int d = 1; d <= days; ++d) {
      for (int h = 0; h < 24; ++h) {
        const HourKey key = hourKey(m.year, m.month, d, h);
        const HourSource& source = timeline.hours.at(key);
        const RunoffFile& file = files[source.file];
        reader.read(file, source.step, crop, current);
        const double toMillimetres = scales[source.file].toMillimetres;
        for (std::size_t c = 0; c < cells; ++c) {
          amount[c] = current[c] * toMillimetres;
          // Since 00 UTC: the hour from 00:00 to 01:00 starts the count.
          double value = o.accumulation == Accumulation::Since00Utc && h > 0 ? amount[c] - previousAmount[c]
                                                                              : amount[c];
          if (std::isnan(value)) {
            ++missing;
            value = -9999.0;
          } else if (value < 0.0) {
            if (value <= -0.001) {
              stopRun(joined(file.path, ": ", o.var, " gives ", value, " mm for the hour ", describeHour(key),
                             " at longitude ", place.lon0 + static_cast<double>(c % crop.cols) * files[0].lon.step,
                             ", latitude ", place.lat0 + static_cast<double>(c / crop.cols) * files[0].lat.step,
                             o.accumulation == Accumulation::Since00Utc
                                 ? " (runoff cannot be negative; are the values accumulated since 00 UTC?)"
                                 : " (runoff cannot be negative)"));
            }
            ++smallNegatives;
            value = 0.0;
          }
          *out++ = static_cast<float>(value);
        }
        std::swap(amount, previousAmount);
      }
    }
    toLittleEndian(values);
    staged.write(monthFile(o.caseDir, m), values);
  }
  staged.commit();
  for (const YearMonth& m : months) {
    sayLine(joined("Wrote ", monthFile(o.caseDir, m), " (", dayMonth[m.month - 1], " days)"));
  }
  if (timeline.leapDayHours > 0) sayLine(joined("29 February left out: ", timeline.leapDayHours, " hours"));
  if (missing > 0) sayLine(joined("Missing values written as -9999: ", missing));
  if (smallNegatives > 0) sayLine(joined("Negative amounts above -0.001 mm set to 0: ", smallNegatives));

  params.inCol = crop.cols;
  params.inRow = crop.rows;
  params.lonRes = static_cast<float>(files[0].lon.step);
  params.latRes = static_cast<float>(files[0].lat.step);
  params.inLon0 = static_cast<float>(place.lon0);
  params.inLat0 = static_cast<float>(place.lat0);
  params.inputInterval = 3600;
  std::string spanText;
  if (o.span) {
    params.startYear = months.front().year;
    params.startMonth = months.front().month;
    params.endYear = months.back().year;
    params.endMonth = months.back().month;
    char text[48];
    std::snprintf(text, sizeof text, ", span %04d/%02d to %04d/%02d", params.startYear, params.startMonth,
                  params.endYear, params.endMonth);
    spanText = text;
  }
  writeParamFile(paramPath, params);
  sayLine(joined("Wrote ", paramPath, ": inCol ", params.inCol, ", inRow ", params.inRow, ", lonRes ", params.lonRes,
                 ", latRes ", params.latRes, ", inLon0 ", params.inLon0, ", inLat0 ", params.inLat0,
                 ", inputInterval 3600", spanText));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
