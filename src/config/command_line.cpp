#include "config/command_line.h"

namespace {

const Setting* optionRow(const std::vector<const Setting*>& rows, const std::string& option) {
  for (const Setting* s : rows) {
    if (option == s->option) return s;
  }
  return nullptr;
}

}  // namespace

CommandLine readCommandLine(Program program, const char* name, int argc, char** argv,
                            bool takesOperands) {
  const std::vector<const Setting*> rows = settingsOf(program);
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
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
      if (arg.size() > 1 && arg[0] == '-') throw CommandLineRefusal("Unknown option " + arg);
      if (!takesOperands) {
        throw CommandLineRefusal("Unexpected argument " + arg + ": " + name + " takes only options");
      }
      line.operands.push_back(arg);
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
  }
  return line;
}
