// The values a program was given, each with where it came from, and the one
// reading of a value's text that the command line and kinflow.toml share.
#pragma once
#include <string>
#include <vector>

#include "config/setting.h"

namespace kinflow {

// Lowest first: a later source overrides an earlier one.
enum class Origin { Default, ParamDat, File, CommandLine };

// "kinflow.toml", "the command line"...
const char* originName(Origin origin);

struct SettingValue {
  const Setting* setting = nullptr;  // the row it was given through
  std::string text;                  // the word, path or number as given
  std::vector<std::string> parts;    // an option of several values: each
  long long integer = 0;             // Integer
  double real = 0.0;                 // Real (and Integer, exactly)
  bool on = false;                   // Bool
  Origin origin = Origin::Default;
};

// Reads `text` as a value of `setting` (its kind and range). False when it is
// not one: the refusal then says what the setting needs.
bool readSettingText(const Setting& setting, const std::string& text, SettingValue& value);

// "Option --snap needs a whole number of cells from 0 to 1000".
std::string optionNeedsLine(const Setting& setting);

class SettingValues {
 public:
  // The defaults are those of `program`'s rows.
  explicit SettingValues(Program program = kKinflow) : program_(program) {}

  // Replaces any value of the same name.
  void set(const SettingValue& value);
  // The value of `name`, nullptr when none was given.
  const SettingValue* find(const std::string& name) const;
  bool given(const std::string& name) const { return find(name) != nullptr; }
  // The value's text, or the default of the first row named so.
  std::string text(const std::string& name) const;
  bool on(const std::string& name) const;
  long long integer(const std::string& name) const;
  const std::vector<SettingValue>& all() const { return values_; }

 private:
  Program program_;
  std::vector<SettingValue> values_;  // in the order first given
};

// The shortest of 15 or 17 significant digits that reads back as `v`.
std::string realText(double v);

// The default of `name` among `program`'s rows, as its text ("" when none).
std::string defaultText(const std::string& name, Program program = kKinflow);

}  // namespace kinflow
