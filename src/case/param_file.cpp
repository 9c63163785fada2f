#include "case/param_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "base/safe_files.h"

namespace {

// Shortest text that parses back to the same value; a whole number keeps a
// ".0" so the file shows which values are reals.
template <typename Real>
std::string real(Real value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::string s(text, result.ptr);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::string integer(int value) { return std::to_string(value); }

}  // namespace

bool readParamFile(const std::string& path, RunParameters& params, std::string& error) {
  if (loadRunParameters(path, params, error)) return true;
  // The reader's lines name param.dat; say which file.
  if (error.rfind(path, 0) != 0) {
    if (error.rfind("param.dat: ", 0) == 0) error = error.substr(11);
    error = path + ": " + error;
  }
  return false;
}

std::string formatParamFile(const RunParameters& p) {
  std::string text;
  text += integer(p.topoScale) + "\n";
  text += integer(p.nCol) + " " + integer(p.nRow) + "\n";
  text += real(p.swLon) + " " + real(p.swLat) + "\n";
  text += integer(p.inCol) + " " + integer(p.inRow) + "\n";
  text += real(p.lonRes) + " " + real(p.latRes) + "\n";
  text += real(p.inLon0) + "\n";
  text += real(p.inLat0) + "\n";
  text += integer(p.inputInterval) + "\n";
  text += integer(p.startYear) + " " + integer(p.endYear) + " " + integer(p.startMonth) + " " +
          integer(p.endMonth) + "\n";
  text += integer(p.timeStep) + "\n";
  text += integer(p.spaceSteps) + "\n";
  text += real(p.weight) + "\n";
  text += real(p.nSlope) + "\n";
  text += real(p.nChannel) + "\n";
  text += integer(p.areaThreshold) + "\n";
  text += real(p.initRunoff) + "\n";
  return text;
}

void writeParamFile(const std::string& path, const RunParameters& params) {
  writeOutputFile(path, formatParamFile(params));
}
