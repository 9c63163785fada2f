#include "case/run_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/console.h"
#include "base/input_file.h"
#include "base/safe_files.h"
#include "config/config_file.h"
#include "config/setting.h"
#include "config/setting_values.h"

namespace kinflow {

namespace {

// A float read back as kinflow.toml's reader reads it: as a double, then
// rounded to float.
std::string exact(float v, bool shortest) {
  char text[32];
  for (int digits = shortest ? 6 : 9; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
    if (static_cast<float>(std::strtod(text, nullptr)) == v) break;
  }
  return text;
}
std::string exact(double v, bool) { return realText(v); }
std::string exact(int v, bool) { return std::to_string(v); }

}  // namespace

std::string runSettingText(const RunParameters& p, const std::string& name, bool shortest) {
#define KINFLOW_FIELD(field) \
  if (name == #field) return exact(p.field, shortest);
  KINFLOW_FIELD(topoScale)
  KINFLOW_FIELD(nCol)
  KINFLOW_FIELD(nRow)
  KINFLOW_FIELD(swLon)
  KINFLOW_FIELD(swLat)
  KINFLOW_FIELD(inCol)
  KINFLOW_FIELD(inRow)
  KINFLOW_FIELD(lonRes)
  KINFLOW_FIELD(latRes)
  KINFLOW_FIELD(inLon0)
  KINFLOW_FIELD(inLat0)
  KINFLOW_FIELD(inputInterval)
  KINFLOW_FIELD(startYear)
  KINFLOW_FIELD(endYear)
  KINFLOW_FIELD(startMonth)
  KINFLOW_FIELD(endMonth)
  KINFLOW_FIELD(timeStep)
  KINFLOW_FIELD(spaceSteps)
  KINFLOW_FIELD(weight)
  KINFLOW_FIELD(nSlope)
  KINFLOW_FIELD(nChannel)
  KINFLOW_FIELD(areaThreshold)
  KINFLOW_FIELD(initRunoff)
#undef KINFLOW_FIELD
  if (name == "scheme") return p.scheme == SchemeKind::Nonlinear ? "nonlinear" : "linear";
  if (name == "cell_extent") return p.trueCellExtent ? "true" : "fixed";
  if (name == "start") return p.start == StartKind::Steady ? "steady" : "initRunoff";
  if (name == "spinup_months") return std::to_string(p.spinupMonths);
  if (name == "calendar") return p.calendar == CalendarKind::Standard ? "standard" : "model";
  return "";
}

std::vector<std::pair<std::string, std::string>> runSettingTexts(const RunParameters& p,
                                                                 bool shortest) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const Setting* s : fileSettings()) {
    const std::string text = runSettingText(p, s->name, shortest);
    if (!text.empty()) texts.emplace_back(s->name, text);
  }
  return texts;
}

ParameterValues parameterValues(const SettingValues& settings) {
  ParameterValues values;
  for (const SettingValue& v : settings.all()) {
    if (v.setting->inFile && *v.setting->option == '\0')
      values.emplace_back(v.setting->name, v.real);
  }
  return values;
}

bool loadCaseParameters(const std::string& caseDir, RunParameters& params, std::string& error,
                        SettingValues* settings, bool* configFound) {
  const std::string configPath = caseDir + "/" + kConfigFileName;
  SettingValues values;
  InputFile file;
  std::string text;
  const bool found = readInput(configPath, text, file);
  if (!found) {
    // Only a regular file is read; none at all is the case as it always was.
    if (file.kind == InputFile::kNotRegular) {
      error = notRegularLine(configPath);
      return false;
    }
    if (file.error != ENOENT) {
      error = inputFailureLine(configPath, file);
      return false;
    }
  } else {
    try {
      values = readConfigText(text, configPath);
    } catch (const Refusal& refusal) {
      error = refusal.what();
      return false;
    }
  }
  if (configFound != nullptr) *configFound = found;
  if (!loadRunParameters(caseDir + "/param.dat", params, error, parameterValues(values)))
    return false;
  params.scheme = values.text("scheme") == "nonlinear" ? SchemeKind::Nonlinear : SchemeKind::Linear;
  params.trueCellExtent = values.text("cell_extent") == "true";
  params.calendar =
      values.text("calendar") == "standard" ? CalendarKind::Standard : CalendarKind::Model;
  params.start = values.text("start") == "steady" ? StartKind::Steady : StartKind::InitRunoff;
  params.spinupMonths = static_cast<int>(values.integer("spinup_months"));
  if (settings != nullptr) *settings = std::move(values);
  return true;
}

}  // namespace kinflow
