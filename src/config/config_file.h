// kinflow.toml: a case's run settings by name, top-level keys only, read and
// written through the setting table.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "config/setting_values.h"

namespace kinflow {

// The file's name in the case directory.
constexpr const char* kConfigFileName = "kinflow.toml";

// The values of a kinflow.toml's text, each Origin::File. An unreadable
// text, a table, an unknown key (named with the nearest key there is), a
// value of the wrong type or out of its range is refused with one line that
// starts with `path` (a Refusal).
SettingValues readConfigText(const std::string& text, const std::string& path);

// The text of a kinflow.toml: every key of the table in its order, with the
// value given in `values` (name, text as readSettingText takes it); a key
// without one is written as a comment holding its default.
std::string configText(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace kinflow
