#include "config/command_line.h"

namespace kinflow {

namespace {

const Setting* optionRow(const std::vector<const Setting*>& rows, const std::string& option) {
  for (const Setting* s : rows) {
    if (*s->option != '\0' && option == s->option) return s;
  }
  return nullptr;
}

}  // namespace

CommandLine readCommandLine(Program program, const char* name, int argc, char** argv,
                            bool takesOperands, int first, bool passUnknown) {
  const std::vector<const Setting*> rows = settingsOf(program);
  CommandLine line{SettingValues(program), {}, {}};
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    const Setting* row = optionRow(rows, arg);
    std::string value;
    bool attached = false;
    if (row == nullptr && arg.size() > 2 && arg[0] == '-' && arg[1] != '-') {
      // -CDIR: a one-letter option with its value attached.
      row = optionRow(rows, arg.substr(0, 2));
      if (row != nullptr && row->switchValue == nullptr) {
        value = arg.substr(2);
        attached = true;
      } else {
        row = nullptr;
      }
    }
    if (row == nullptr && arg.compare(0, 2, "--") == 0 && arg.find('=') != std::string::npos) {
      // --opt=VALUE, for an option that takes a value.
      row = optionRow(rows, arg.substr(0, arg.find('=')));
      if (row != nullptr && row->switchValue == nullptr) {
        value = arg.substr(arg.find('=') + 1);
        attached = true;
      } else {
        row = nullptr;
      }
    }
    if (row == nullptr) {
      if (passUnknown) {
        line.operands.push_back(arg);
        continue;
      }
      if (arg.size() > 1 && arg[0] == '-') throw CommandLineRefusal("Unknown option " + arg);
      if (!takesOperands) {
        throw CommandLineRefusal("Unexpected argument " + arg + ": " + name +
                                 " takes only options");
      }
      line.operands.push_back(arg);
      continue;
    }
    if (row->arity > 1) {
      // Several values: each must be there, none empty, each of the kind.
      SettingValue v;
      v.setting = row;
      for (int k = 0; k < row->arity; ++k) {
        SettingValue part;
        if (i + 1 >= argc || !readSettingText(*row, argv[i + 1], part)) {
          throw CommandLineRefusal(optionNeedsLine(*row));
        }
        v.parts.push_back(argv[++i]);
        v.text += (k > 0 ? " " : "") + v.parts.back();
      }
      v.origin = Origin::CommandLine;
      line.values.set(v);
      line.given.push_back(v);
      continue;
    }
    if (row->switchValue != nullptr) {
      value = row->switchValue;
    } else if (!attached) {
      // A value that is missing and one that is empty (what a script passes
      // for an unset variable) are refused alike.
      if (i + 1 >= argc) throw CommandLineRefusal(optionNeedsLine(*row));
      value = argv[++i];
    }
    SettingValue v;
    if (!readSettingText(*row, value, v)) throw CommandLineRefusal(optionNeedsLine(*row));
    v.origin = Origin::CommandLine;
    line.values.set(v);
    line.given.push_back(v);
  }
  return line;
}

std::vector<SettingValue> givenValues(const CommandLine& line, const std::string& name) {
  std::vector<SettingValue> values;
  for (const SettingValue& v : line.given) {
    if (name == v.setting->name) values.push_back(v);
  }
  return values;
}

}  // namespace kinflow
