#include "forcing_outputs.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

#include "base/console.h"
#include "case/param_file.h"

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

}  // namespace

ForcingOutputs::ForcingOutputs(const std::string& caseDir, const RunParameters& after)
    : paramPath_((fs::path(caseDir) / "param.dat").string()), after_(after) {
  // Links and files alike are removed, never followed; a directory stays.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(caseDir) / "input", error)) {
    if (leftoverMonth(entry.path().filename().string())) unlink(entry.path().c_str());
  }
  unlink((fs::path(caseDir) / "param.dat.tmp").c_str());
  removeLeftoverTemporary(paramPath_);
}

void ForcingOutputs::addMonth(const std::string& path, const std::vector<float>& values) {
  const std::size_t file = set_.add(path);
  set_.write(file, values.data(), values.size() * sizeof(float));
  // Synced and closed now: a month's descriptor is not held to the end.
  set_.finish(file);
}

void ForcingOutputs::commit() {
  addParamFile(set_, paramPath_, formatParamFile(after_));
  set_.commit();
}
