// Text forcing to binary months: the whole-grid text files
// (input/YYYYMM_rain.dat, each hour's grid north row first) or the per-cell
// ones (input/YYYYMM_RRR_CCC_rain.dat, row 0 south), read with the
// simulator's own text readers on the forcing grid of CASE/param.dat, become
// CASE/input/YYYYMM_rain.bin for every month of its span.
#pragma once
#include <string>

#include "case/run_parameters.h"
#include "model/calendar.h"

namespace kinflow {

enum class TextForcing { Grid, Cells };

// Reads every month before anything is renamed: a file the readers refuse
// stops the conversion with their line, and no month changes.
// `params`: the case's settings as the run reads them (param.dat with
// kinflow.toml's values over it), whose forcing grid and span are read.
void convertTextForcing(const std::string& caseDir, TextForcing kind, CalendarKind calendar,
                        const RunParameters& params);

}  // namespace kinflow
