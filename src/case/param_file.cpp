#include "case/param_file.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/console.h"

namespace kinflow {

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

ParamTexts paramTexts(const RunParameters& p) {
  return {integer(p.topoScale),  integer(p.nCol),
          integer(p.nRow),       real(p.swLon),
          real(p.swLat),         integer(p.inCol),
          integer(p.inRow),      real(p.lonRes),
          real(p.latRes),        real(p.inLon0),
          real(p.inLat0),        integer(p.inputInterval),
          integer(p.startYear),  integer(p.endYear),
          integer(p.startMonth), integer(p.endMonth),
          integer(p.timeStep),   integer(p.spaceSteps),
          real(p.weight),        real(p.nSlope),
          real(p.nChannel),      integer(p.areaThreshold),
          real(p.initRunoff)};
}

std::string paramFileText(const ParamTexts& v) {
  // How many values each line holds, in file order.
  static constexpr int kGroups[] = {1, 2, 2, 2, 2, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1};
  std::string text;
  std::size_t next = 0;
  for (const int group : kGroups) {
    for (int i = 0; i < group; ++i) text += (i == 0 ? "" : " ") + v[next++];
    text += "\n";
  }
  return text;
}

std::string formatParamFile(const RunParameters& p) { return paramFileText(paramTexts(p)); }

std::size_t addParamFile(OutputSet& set, const std::string& path, const std::string& text) {
  const std::size_t file = set.addWhole(path, text);
  set.describeWith(file);
  return file;
}

void writeParamFile(const std::string& path, const RunParameters& params) {
  OutputSet set;
  addParamFile(set, path, formatParamFile(params));
  set.commit();
}

}  // namespace kinflow
