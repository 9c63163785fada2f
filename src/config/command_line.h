// One reading of every program's command line, from the setting table.
#pragma once
#include <string>
#include <vector>

#include "base/console.h"
#include "config/setting_values.h"

namespace kinflow {

// A command line the program cannot take: the one line that says why. The
// program prints its usage or not, then ends with the line (exit status 1).
class CommandLineRefusal : public Refusal {
 public:
  explicit CommandLineRefusal(const std::string& line) : Refusal(line) {}
};

struct CommandLine {
  SettingValues values;               // every option given, Origin::CommandLine; the last of each
  std::vector<SettingValue> given;    // every option as given, in order (repeated ones each)
  std::vector<std::string> operands;  // the arguments that are not options, in order
};

// Reads the arguments after the program name (from argv[first]) against
// `program`'s rows.
// "--opt VALUE" and "--opt=VALUE" give a value; "-CDIR" too for -C. A
// missing or empty value, a value the row does not take, an unknown option,
// and (when `takesOperands` is false) any operand are refused with a
// CommandLineRefusal: "Option --snap needs <needs>", "Unknown option --x",
// "Unexpected argument x: <name> takes only options".
// With `passUnknown` an option `program` does not take is kept among the
// operands, for a command of the program to read (kinflow-plot's -C DIR
// stands anywhere, before or after the command's own options).
CommandLine readCommandLine(Program program, const char* name, int argc, char** argv,
                            bool takesOperands = false, int first = 1, bool passUnknown = false);

// The value of `name` in `line`, every time it was given.
std::vector<SettingValue> givenValues(const CommandLine& line, const std::string& name);

}  // namespace kinflow
