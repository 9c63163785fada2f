// kinflow's command line. Without arguments the run is the plain one: the
// case in the current directory, progress only when standard error is a
// terminal.
#pragma once
#include <string>

#include "case/run_parameters.h"
#include "model/scheme_kind.h"

struct Options {
  enum class Action { Run, Check, Help, Version };
  enum class Progress { Auto, On, Off };

  Action action = Action::Run;
  Progress progress = Progress::Auto;
  std::string directory;  // -C: the case directory; empty for the current one
  std::string gauges;     // --gauges: CSV of name, lat, lon; empty for none
  int snapRadius = 3;     // --snap: cells searched around a gauge, structure or point flow
  std::string structures;  // --structures: CSV of lakes, reservoirs and release stores; empty for none
  std::string pointFlows;  // --point-flows: CSV of point inflows and abstractions; empty for none
  bool waterBalance = false;
  SchemeKind scheme = SchemeKind::Linear;  // --scheme
  bool trueCellExtent = false;  // --true-cell-extent
  CalendarKind calendar = CalendarKind::Model;  // --calendar
  StartKind start = StartKind::InitRunoff;      // --start
  int spinupMonths = 0;                         // --spinup-months
};

// Reads the arguments after the program name. An unknown option or a missing
// value prints the usage and stops the run (exit status 1).
Options parseOptions(int argc, char** argv);

// The usage text, one line each, printed by --help.
void sayUsage();

// "kinflow <version>".
std::string versionLine();

// Makes the case directory the current one; stops the run with one line when
// it cannot.
void enterCaseDirectory(const std::string& directory);
