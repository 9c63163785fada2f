#include "config/setting_values.h"

#include "config/month_argument.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kinflow {

namespace {

bool inRange(const Setting& s, double v) {
  return (s.lowExclusive ? v > s.low : v >= s.low) && v <= s.high;
}

bool isChoice(const Setting& s, const std::string& word) {
  std::string choice;
  for (const char* c = s.choices;; ++c) {
    if (*c == '|' || *c == '\0') {
      if (choice == word) return true;
      choice.clear();
      if (*c == '\0') return false;
    } else {
      choice += *c;
    }
  }
}

}  // namespace

const char* originName(Origin origin) {
  switch (origin) {
    case Origin::Default:
      return "the default";
    case Origin::ParamDat:
      return "param.dat";
    case Origin::File:
      return "kinflow.toml";
    case Origin::CommandLine:
      return "the command line";
  }
  return "";
}

bool readSettingText(const Setting& s, const std::string& text, SettingValue& value) {
  value.setting = &s;
  value.text = text;
  if (text.empty()) return false;
  switch (s.kind) {
    case SettingKind::Bool:
      if (text != "true" && text != "false") return false;
      value.on = text == "true";
      return true;
    case SettingKind::Integer: {
      // Decimal digits with an optional sign, nothing else.
      const std::size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
      if (digits == text.size() ||
          text.find_first_not_of("0123456789", digits) != std::string::npos) {
        return false;
      }
      errno = 0;
      const long long v = std::strtoll(text.c_str(), nullptr, 10);
      if (errno == ERANGE || !inRange(s, static_cast<double>(v))) return false;
      value.integer = v;
      value.real = static_cast<double>(v);
      return true;
    }
    case SettingKind::Real: {
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      if (*end != '\0' || !std::isfinite(v) || !inRange(s, v)) return false;
      value.real = v;
      return true;
    }
    case SettingKind::Word:
      return isChoice(s, text);
    case SettingKind::Month: {
      MonthArgument month;
      return readMonthArgument(text, month);
    }
    case SettingKind::Months: {
      MonthArgument first, last;
      return readMonthRange(text, first, last);
    }
    case SettingKind::Path:
    case SettingKind::Directory:
    case SettingKind::Text:
      return true;
  }
  return false;
}

std::string optionNeedsLine(const Setting& s) {
  return std::string("Option ") + s.option + " needs " + s.needs;
}

void SettingValues::set(const SettingValue& value) {
  for (SettingValue& v : values_) {
    if (std::string(v.setting->name) == value.setting->name) {
      v = value;
      return;
    }
  }
  values_.push_back(value);
}

const SettingValue* SettingValues::find(const std::string& name) const {
  for (const SettingValue& v : values_) {
    if (name == v.setting->name) return &v;
  }
  return nullptr;
}

std::string SettingValues::text(const std::string& name) const {
  const SettingValue* v = find(name);
  return v != nullptr ? v->text : defaultText(name, program_);
}

bool SettingValues::on(const std::string& name) const {
  const SettingValue* v = find(name);
  return v != nullptr ? v->on : defaultText(name, program_) == "true";
}

long long SettingValues::integer(const std::string& name) const {
  const SettingValue* v = find(name);
  return v != nullptr ? v->integer : std::strtoll(defaultText(name, program_).c_str(), nullptr, 10);
}

std::string defaultText(const std::string& name, Program program) {
  for (const Setting& s : settingTable()) {
    if ((s.programs & program) != 0 && name == s.name) return s.fallback;
  }
  return "";
}

std::string realText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  if (std::strtod(text, nullptr) != v) std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace kinflow
