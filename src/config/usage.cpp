#include "config/usage.h"

#include <cstring>

namespace {

struct ProgramHelp {
  Program program;
  std::vector<const char*> head;  // before the options
  std::vector<const char*> foot;  // after them
  std::size_t labelWidth;         // the left column, the two leading spaces aside
};

const std::vector<ProgramHelp>& programHelp() {
  static const std::vector<ProgramHelp> help = {
      {kKinflow,
       {"Usage: kinflow [options]",
        "Simulates the case in the current directory: param.dat, topoData/, input/ and output/.", "",
        "Options:"},
       {"", "A kinflow.toml beside param.dat gives any of these settings and param.dat's values by",
        "name; the options override it, and it overrides param.dat (see docs/configuration.md).",
        "Messages, errors included, go to standard output; progress goes to standard error."},
       13},
      {kKinflowMpi,
       {"Usage: mpirun -np R kinflow-mpi [options]",
        "Simulates the case in the current directory as kinflow does, its basins shared out among",
        "the ranks: param.dat, topoData/, input/ and output/.", "", "Options:"},
       {"", "A kinflow.toml beside param.dat gives any of these settings and param.dat's values by",
        "name; the options override it, and it overrides param.dat (see docs/configuration.md).",
        "Messages, errors included, go to standard output; progress goes to standard error."},
       13},
  };
  return help;
}

std::vector<std::string> splitLines(const char* text) {
  std::vector<std::string> lines;
  const char* start = text;
  for (const char* c = text;; ++c) {
    if (*c == '\n' || *c == '\0') {
      lines.emplace_back(start, c);
      if (*c == '\0') break;
      start = c + 1;
    }
  }
  return lines;
}

}  // namespace

std::vector<std::string> usageLines(Program program) {
  const ProgramHelp* help = nullptr;
  for (const ProgramHelp& h : programHelp()) {
    if (h.program == program) help = &h;
  }
  std::vector<std::string> lines;
  if (help == nullptr) return lines;
  for (const char* line : help->head) lines.emplace_back(line);
  const std::string indent(2 + help->labelWidth + 2, ' ');
  for (const Setting* s : settingsOf(program)) {
    if (s->help == nullptr) continue;  // an alias
    std::string label = s->label != nullptr && *s->label != '\0' ? s->label : s->option;
    if ((s->label == nullptr || *s->label == '\0') && *s->metavar != '\0') label += std::string(" ") + s->metavar;
    const std::vector<std::string> text = splitLines(s->help);
    std::string first = "  " + label;
    // A help text that starts with a newline begins under the label.
    if (!text.empty() && !text[0].empty()) {
      if (label.size() < help->labelWidth) first += std::string(help->labelWidth - label.size(), ' ');
      first += "  " + text[0];
    }
    lines.push_back(first);
    for (std::size_t i = 1; i < text.size(); ++i) lines.push_back(indent + text[i]);
  }
  for (const char* line : help->foot) lines.emplace_back(line);
  return lines;
}

std::string usageText(Program program) {
  std::string text;
  for (const std::string& line : usageLines(program)) text += line + "\n";
  return text;
}
