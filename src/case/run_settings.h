// The run's settings that RunParameters holds, by their names in the setting
// table: what kinflow.toml writes and what a run record keeps.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "case/run_parameters.h"
#include "config/setting_values.h"

namespace kinflow {

// The text of setting `name` in `params`, exactly (a float with 9 digits, or
// with `shortest` the fewest digits that read back as the same float; a
// double with the shortest of 15 or 17 that reads back the same); "" for a
// name RunParameters does not hold.
std::string runSettingText(const RunParameters& params, const std::string& name,
                           bool shortest = false);

// (name, text) of each of param.dat's 23 values, in file order, then the
// settings of the options RunParameters holds (scheme, cell extent, start,
// spin-up, calendar).
std::vector<std::pair<std::string, std::string>> runSettingTexts(const RunParameters& params,
                                                                 bool shortest = false);

// The values of param.dat's 23 among `settings` (kinflow.toml gives them by
// name), as RunParameters' reader replaces them.
ParameterValues parameterValues(const SettingValues& settings);

// A case's run settings as kinflow reads them without options, for the
// companion tools: CASE/param.dat with the values of CASE/kinflow.toml over
// it (with the same checks), and the scheme, cell extent, calendar, start and
// spin-up the file names. Without kinflow.toml, param.dat and the defaults.
// False with one line naming the file in `error`. `settings` (may be null)
// receives kinflow.toml's values, each Origin::File; `configFound` whether
// the file was there.
bool loadCaseParameters(const std::string& caseDir, RunParameters& params, std::string& error,
                        SettingValues* settings = nullptr, bool* configFound = nullptr);

}  // namespace kinflow
