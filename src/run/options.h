// kinflow's and kinflow-mpi's command line, read through the setting table
// (config/), and the case's kinflow.toml beneath it. Without arguments the
// run is the plain one: the case in the current directory, progress only when
// standard error is a terminal.
#pragma once
#include <string>

#include "case/run_parameters.h"
#include "config/setting.h"
#include "config/setting_values.h"

namespace kinflow {

struct Options {
  enum class Action { Run, Check, Help, Version, WriteConfig };
  enum class Progress { Auto, On, Off };

  Program program = kKinflow;
  Action action = Action::Run;
  Progress progress = Progress::Auto;
  std::string directory;  // -C: the case directory; empty for the current one
  std::string gauges;     // --gauges: CSV of name, lat, lon; empty for none
  int snapRadius = 3;     // --snap: cells searched around a gauge, structure or point flow
  std::string
      structures;  // --structures: CSV of lakes, reservoirs and release stores; empty for none
  std::string pointFlows;  // --point-flows: CSV of point inflows and abstractions; empty for none
  bool waterBalance = false;
  SchemeKind scheme = SchemeKind::Linear;       // --scheme
  bool trueCellExtent = false;                  // --true-cell-extent
  CalendarKind calendar = CalendarKind::Model;  // --calendar
  StartKind start = StartKind::InitRunoff;      // --start
  int spinupMonths = 0;                         // --spinup-months
  int planRanks = 0;                            // kinflow-mpi --plan R; 0 for a run

  SettingValues commandLine;  // the options as given
  // With kinflow.toml: its values with the command line's over them; the
  // start-up echo and the parameters read from them.
  SettingValues settings;
  bool configFile = false;  // ./kinflow.toml was read
};

// Reads the arguments after the program name. An unknown option or a missing
// or empty value prints the usage and stops the run (exit status 1).
Options parseOptions(Program program, int argc, char** argv);

// In the case directory: reads ./kinflow.toml when there is one and sets the
// options from it, the command line's over them. Stops the run with one line
// on a file it cannot use.
void readRunSettings(Options& options);

// The usage text, one line each, printed by --help.
void sayUsage(Program program = kKinflow);

// "kinflow <version>".
std::string versionLine();

// Makes the case directory the current one; stops the run with one line when
// it cannot.
void enterCaseDirectory(const std::string& directory);

}  // namespace kinflow
