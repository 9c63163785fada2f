// Start-up: the 23 values of ./param.dat, echoed section by section. A value
// the run cannot work with is refused right after its own section's echo.
#include "case/run_parameters.h"

#include <climits>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/console.h"
#include "base/input_file.h"
#include "base/safe_files.h"
#include "base/text_tokens.h"
#include "cell/reach.h"
#include "config/setting.h"
#include "model/constants.h"

namespace kinflow {

namespace {

// param.dat's values in file order: the first 23 keys of the setting table.
const char* fieldName(int position) { return fileSettings()[position - 1]->name; }

struct ParameterError {
  std::string line;
};

// Reads the values in file order, each straight into its field's own type,
// then replaces those that kinflow.toml gives.
class ValueReader {
 public:
  ValueReader(std::istream& in, const ParameterValues& overrides, ParameterValues* replaced)
      : in_(in), overrides_(overrides), replaced_(replaced) {}

  void read(int& value) {
    next(readInt(in_, value));
    replace(value);
  }
  void read(float& value) {
    next(readFloat(in_, value));
    replace(value);
  }
  void read(double& value) {
    next(readDouble(in_, value));
    replace(value);
  }

 private:
  template <typename T>
  void replace(T& value) {
    const char* name = fieldName(position_);
    for (const auto& [key, v] : overrides_) {
      if (key != name) continue;
      const T before = value;
      value = static_cast<T>(v);
      if (replaced_ != nullptr && value != before)
        replaced_->emplace_back(name, static_cast<double>(before));
    }
  }

  void next(bool ok) {
    ++position_;
    if (!ok) {
      std::ostringstream line;
      line << "param.dat: value " << position_ << " (" << fieldName(position_)
           << ") is missing or not a number";
      throw ParameterError{line.str()};
    }
  }

  std::istream& in_;
  const ParameterValues& overrides_;
  ParameterValues* replaced_;
  int position_ = 0;
};

template <typename T>
void require(bool ok, const char* field, const char* rule, T got) {
  if (ok) return;
  std::ostringstream line;
  line << "param.dat: " << field << " " << rule << " (got " << got << ")";
  throw ParameterError{line.str()};
}

// A float latitude near 90 is off by up to about 5e-6 degrees, so a grid
// meant to end at the pole may end a hair beyond it.
constexpr double kPoleSlack = 1e-5;

// Cells are counted and indexed in int.
template <typename A, typename B>
void requireCellCount(A columns, B rows, const char* field) {
  const double count = static_cast<double>(columns) * rows;
  require(count <= INT_MAX, field, "must be at most 2147483647", static_cast<long long>(count));
}

template <typename T>
void requirePositive(T got, const char* field) {
  require(got > T{0}, field, "must be greater than 0", got);
}

using Echo = std::function<void(const std::string&)>;

void parse(std::istream& in, RunParameters& p, const Echo& say,
           const ParameterValues& overrides = {}, ParameterValues* replaced = nullptr) {
  ValueReader value(in, overrides, replaced);
  // A value read, then echoed on its own line.
  auto readShown = [&](auto& field, const char* label) {
    value.read(field);
    say(joined(label, field));
  };
  // Two values read, then echoed on one line.
  auto readPairShown = [&](auto& first, const char* firstLabel, auto& second,
                           const char* secondLabel) {
    value.read(first);
    value.read(second);
    say(joined(firstLabel, first, secondLabel, second));
  };

  say("1) Reading parameters for study area.");
  readShown(p.topoScale, "  Topography scale : ");
  readPairShown(p.nCol, "  Number of col : ", p.nRow, "  Number of row : ");
  readPairShown(p.swLon, "  Sorth West corner Longitude (degree) : ", p.swLat,
                " Latitude (deg) : ");
  requirePositive(p.topoScale, "topoScale");
  requirePositive(p.nCol, "nCol");
  requirePositive(p.nRow, "nRow");
  require(p.swLat >= -90.0f && p.swLat <= 90.0f, "swLat", "must be -90 to 90", p.swLat);
  // The extents also keep every position that cell placement computes in
  // int arc-seconds (3 x topoScale a cell) far from overflow.
  const double cellSeconds = 3.0 * p.topoScale;
  const double northEdge = p.swLat + cellSeconds * p.nRow / 3600.0;
  require(northEdge <= 90.0 + kPoleSlack,
          "the grid's north edge, swLat + nRow x topoScale x 3 arc-seconds,",
          "must be at most 90 degrees", northEdge);
  require(cellSeconds * p.nCol <= 360.0 * 3600.0,
          "the grid's width, nCol x topoScale x 3 arc-seconds,", "must be at most 360 degrees",
          cellSeconds * p.nCol / 3600.0);
  requireCellCount(p.nCol, p.nRow, "the grid's cell count nCol x nRow");

  say("2) Reading parameters for input data.");
  readPairShown(p.inCol, "  Number of col : ", p.inRow, "  Number of row : ");
  readPairShown(p.lonRes, "  Longitudinal resolution : ", p.latRes, "  Latitudinal resolution : ");
  readShown(p.inLon0, "  The longitude of the center of input grid at the southwest corner : ");
  readShown(p.inLat0, "  The latitude of the center of input grid at the southwest corner : ");
  readShown(p.inputInterval, "  time interval of input data [sec] : ");
  requirePositive(p.inCol, "inCol");
  requirePositive(p.inRow, "inRow");
  requirePositive(p.lonRes, "lonRes");
  requirePositive(p.latRes, "latRes");
  requireCellCount(p.inCol, p.inRow, "the forcing grid's cell count inCol x inRow");

  say("3) Reading parameters for simuration term.");
  value.read(p.startYear);
  value.read(p.endYear);
  value.read(p.startMonth);
  value.read(p.endMonth);
  say(joined("  Start year : ", p.startYear, "  Start month : ", p.startMonth));
  say(joined("  End year : ", p.endYear, "  End month : ", p.endMonth));
  if (p.startYear > p.endYear) throw ParameterError{"Simulation year setting is wrong"};
  // Four-digit years, as the file names write them; the month count and the
  // month before the first then stay far from overflow.
  require(p.startYear >= 1 && p.startYear <= 9999, "startYear", "must be 1 to 9999", p.startYear);
  require(p.endYear >= 1 && p.endYear <= 9999, "endYear", "must be 1 to 9999", p.endYear);
  require(p.startMonth >= 1 && p.startMonth <= 12, "startMonth", "must be 1 to 12", p.startMonth);
  require(p.endMonth >= 1 && p.endMonth <= 12, "endMonth", "must be 1 to 12", p.endMonth);
  // Same year, start after end: nothing would be simulated.
  if (p.startYear == p.endYear && p.startMonth > p.endMonth) {
    throw ParameterError{"Simulation month setting is wrong"};
  }

  say("4) Reading parameters for finite difference condition.");
  readShown(p.timeStep, "  Finite difference time step [sec] : ");
  readShown(p.spaceSteps, "  Finite difference space step : ");
  readShown(p.weight, "  Finite difference weight : ");
  requirePositive(p.timeStep, "timeStep");
  p.subSteps = p.inputInterval / p.timeStep;
  if (p.subSteps < 1) {
    throw ParameterError{
        joined("param.dat: subSteps = inputInterval / timeStep must be at least 1 "
               "(got inputInterval ",
               p.inputInterval, ", timeStep ", p.timeStep, ")")};
  }
  require(p.spaceSteps >= 1, "spaceSteps", "must be at least 1", p.spaceSteps);
  require(p.weight >= 0.0 && p.weight <= 1.0, "weight", "must be 0 to 1", p.weight);

  say("5) Reading parameters for kinematic wave model.");
  readShown(p.nSlope, "  Manning roughmess coefficient for slope [m-s unit] : ");
  readShown(p.nChannel, "  Manning roughmess coefficient for channel [m-s unit] : ");
  readShown(p.areaThreshold, "  Area to classify slope and channel : ");
  requirePositive(p.nSlope, "nSlope");
  requirePositive(p.nChannel, "nChannel");

  say("6) Reading itinial discharge for kinematic wave model.");
  readShown(p.initRunoff, "  Initial runoff height [mm/hr] : ");
  require(p.initRunoff >= 0.0, "initRunoff", "must be at least 0", p.initRunoff);
  say("");
}

}  // namespace

RunParameters readRunParameters(const ParameterValues& overrides, ParameterValues* replaced) {
  sayLine("Reading parameters for runoff simulation.");
  // Opened once, never blocking: the kind is that of the file then read.
  InputFile file;
  std::string text;
  if (!readInput("./param.dat", text, file)) {
    if (file.kind == InputFile::kNotRegular) stopRun(notRegularLine("param.dat"));
    stopRun("param.dat cannot open.");
  }
  std::istringstream in(text);
  RunParameters params;
  try {
    parse(
        in, params, [](const std::string& line) { sayLine(line); }, overrides, replaced);
  } catch (const ParameterError& error) {
    stopRun(error.line);
  }
  return params;
}

int monthCount(const RunParameters& p) {
  return 12 * (p.endYear - p.startYear) - p.startMonth + p.endMonth + 1;
}

bool loadRunParameters(const std::string& path, RunParameters& params, std::string& error,
                       const ParameterValues& overrides) {
  InputFile file;
  std::string text;
  if (!readInput(path, text, file)) {
    error = file.kind == InputFile::kNotRegular ? notRegularLine(path) : path + ": cannot open";
    return false;
  }
  return parseRunParameters(text, params, error, overrides);
}

bool parseRunParameters(const std::string& text, RunParameters& params, std::string& error,
                        const ParameterValues& overrides) {
  std::istringstream in(text);
  try {
    parse(
        in, params, [](const std::string&) {}, overrides);
  } catch (const ParameterError& e) {
    error = e.line;
    return false;
  }
  return true;
}

double widthRuleExtent(const RunParameters& p) {
  return p.trueCellExtent ? trueCellExtent(p.topoScale) : kFixedCellExtent;
}

std::string cellExtentNote(const RunParameters& p) {
  if (p.topoScale == 10) return "";
  const double trueExtent = trueCellExtent(p.topoScale);
  if (p.trueCellExtent) {
    return joined("Note: topoScale is ", p.topoScale,
                  ": with --true-cell-extent both width rules take a cell as ", trueExtent,
                  " m from north to south instead of 926.6 m (a factor of ",
                  trueExtent / kFixedCellExtent, ")");
  }
  return joined("Note: topoScale is ", p.topoScale,
                ": both width rules take a cell as 926.6 m from north to south, ",
                kFixedCellExtent / trueExtent, " times its true ", trueExtent,
                " m; --true-cell-extent uses the true extent");
}

}  // namespace kinflow
