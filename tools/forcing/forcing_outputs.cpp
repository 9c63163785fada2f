#include "forcing_outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/console.h"
#include "case/param_file.h"

namespace kinflow {

namespace fs = std::filesystem;

namespace {

// "YYYYMM_rain.bin.tmp" (as earlier versions named it) or ".YYYYMM_rain.bin.tmp".
bool leftoverMonth(const std::string& name) {
  const std::string rest = name[0] == '.' ? name.substr(1) : name;
  if (rest.size() != 19 || rest.compare(6, std::string::npos, "_rain.bin.tmp") != 0) return false;
  for (int i = 0; i < 6; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
  }
  return true;
}

// "YYYYMM_rain.bin": a month file kinflow reads.
bool monthFileName(const std::string& name) {
  if (name.size() != 15 || name.compare(6, std::string::npos, "_rain.bin") != 0) return false;
  for (int i = 0; i < 6; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

bool sameGrid(const RunParameters& a, const RunParameters& b) {
  return a.inCol == b.inCol && a.inRow == b.inRow && a.lonRes == b.lonRes && a.latRes == b.latRes &&
         a.inLon0 == b.inLon0 && a.inLat0 == b.inLat0 && a.inputInterval == b.inputInterval;
}

}  // namespace

ForcingOutputs::ForcingOutputs(const std::string& caseDir, const RunParameters& before,
                               const RunParameters& after)
    : paramPath_((fs::path(caseDir) / "param.dat").string()),
      after_(after),
      gridChanges_(!sameGrid(before, after)),
      inputDir_((fs::path(caseDir) / "input").string()) {
  // Links and files alike are removed, never followed; a directory stays.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(caseDir) / "input", error)) {
    if (leftoverMonth(entry.path().filename().string())) unlink(entry.path().c_str());
  }
  unlink((fs::path(caseDir) / "param.dat.tmp").c_str());
  removeLeftoverTemporary(paramPath_);
}

void ForcingOutputs::addMonth(const std::string& path, const std::vector<float>& values) {
  // Synced and closed now: a month's descriptor is not held to the end.
  set_.addWhole(path, values.data(), values.size() * sizeof(float));
  monthPaths_.push_back(path);
}

void ForcingOutputs::commit() {
  addParamFile(set_, paramPath_, formatParamFile(after_));
  if (gridChanges_) {
    // Every file of the set is complete and on disk (each was finished when
    // added) before anything under a real name goes.
    std::vector<std::string> others;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(inputDir_, error)) {
      const std::string path = (fs::path(inputDir_) / entry.path().filename()).string();
      if (!monthFileName(entry.path().filename().string())) continue;
      if (std::find(monthPaths_.begin(), monthPaths_.end(), path) != monthPaths_.end()) continue;
      others.push_back(path);
    }
    if (error) {
      set_.abandon();
      stopRun(joined(inputDir_, " cannot be listed: ", error.message()));
    }
    std::sort(others.begin(), others.end());
    for (const std::string& path : others) {
      // A link goes, never what it points to.
      if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        const int reason = errno;
        set_.abandon();
        stopRun(joined(path, " cannot be removed: ", std::strerror(reason)));
      }
      removed_.push_back(path);
    }
  }
  set_.commit();
}

}  // namespace kinflow
