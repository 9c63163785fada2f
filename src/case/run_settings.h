// The run's settings that RunParameters holds, by their names in the setting
// table: what kinflow.toml writes and what a run record keeps.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "case/run_parameters.h"

// The text of setting `name` in `params`, exactly (a float with 9 digits, or
// with `shortest` the fewest digits that read back as the same float; a
// double with the shortest of 15 or 17 that reads back the same); "" for a
// name RunParameters does not hold.
std::string runSettingText(const RunParameters& params, const std::string& name, bool shortest = false);

// (name, text) of each of param.dat's 23 values, in file order, then the
// settings of the options RunParameters holds (scheme, cell extent, start,
// spin-up, calendar).
std::vector<std::pair<std::string, std::string>> runSettingTexts(const RunParameters& params,
                                                                 bool shortest = false);
