#include "param_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/console.h"
#include "base/text_tokens.h"

namespace {

const char* const kNames[23] = {
    "topoScale", "nCol",       "nRow",       "swLon",    "swLat",   "inCol",        "inRow",     "lonRes",
    "latRes",    "inLon0",     "inLat0",     "inputInterval", "startYear", "endYear", "startMonth", "endMonth",
    "timeStep",  "spaceSteps", "weight",     "nSlope",   "nChannel", "areaThreshold", "initRunoff"};

// Shortest decimal form that reads back to the same float or double.
template <typename Real>
std::string shortest(Real value) {
  char text[64];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (static_cast<Real>(std::strtod(text, nullptr)) == value) break;
  }
  return text;
}

}  // namespace

bool readParamFile(const std::string& path, RunParameters& p, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  int position = 0;
  auto next = [&](bool ok) {
    ++position;
    if (!ok && error.empty()) {
      error = joined(path, ": value ", position, " (", kNames[position - 1], ") is missing or not a number");
    }
  };
  error.clear();
  next(readInt(in, p.topoScale));
  next(readInt(in, p.nCol));
  next(readInt(in, p.nRow));
  next(readFloat(in, p.swLon));
  next(readFloat(in, p.swLat));
  next(readInt(in, p.inCol));
  next(readInt(in, p.inRow));
  next(readFloat(in, p.lonRes));
  next(readFloat(in, p.latRes));
  next(readFloat(in, p.inLon0));
  next(readFloat(in, p.inLat0));
  next(readInt(in, p.inputInterval));
  next(readInt(in, p.startYear));
  next(readInt(in, p.endYear));
  next(readInt(in, p.startMonth));
  next(readInt(in, p.endMonth));
  next(readInt(in, p.timeStep));
  next(readInt(in, p.spaceSteps));
  next(readDouble(in, p.weight));
  next(readDouble(in, p.nSlope));
  next(readDouble(in, p.nChannel));
  next(readInt(in, p.areaThreshold));
  next(readDouble(in, p.initRunoff));
  if (!error.empty()) return false;
  p.subSteps = p.timeStep > 0 ? p.inputInterval / p.timeStep : 0;
  return true;
}

void writeParamFile(const std::string& path, const RunParameters& p) {
  std::ostringstream text;
  text << p.topoScale << "\n"
       << p.nCol << " " << p.nRow << "\n"
       << shortest(p.swLon) << " " << shortest(p.swLat) << "\n"
       << p.inCol << " " << p.inRow << "\n"
       << shortest(p.lonRes) << " " << shortest(p.latRes) << "\n"
       << shortest(p.inLon0) << "\n"
       << shortest(p.inLat0) << "\n"
       << p.inputInterval << "\n"
       << p.startYear << " " << p.endYear << " " << p.startMonth << " " << p.endMonth << "\n"
       << p.timeStep << "\n"
       << p.spaceSteps << "\n"
       << shortest(p.weight) << "\n"
       << shortest(p.nSlope) << "\n"
       << shortest(p.nChannel) << "\n"
       << p.areaThreshold << "\n"
       << shortest(p.initRunoff) << "\n";
  const std::string body = text.str();
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) stopRun(joined(path, " cannot be written: ", std::strerror(errno)));
  const bool written = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  const int writeErrno = errno;
  if (std::fclose(f) != 0 || !written) {
    std::remove(temporary.c_str());
    stopRun(joined(path, " cannot be written: ", std::strerror(written ? errno : writeErrno)));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameErrno = errno;
    std::remove(temporary.c_str());
    stopRun(joined(path, " cannot be written: ", std::strerror(renameErrno)));
  }
}
