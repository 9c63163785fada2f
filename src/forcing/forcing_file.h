// Names of the monthly forcing files, and the checks made before reading one.
#pragma once
#include <fstream>
#include <string>

#include "model/calendar.h"

namespace kinflow {

std::string binaryForcingName(int year, int month);  // ./input/YYYYMM_rain.bin
std::string textForcingName(int year, int month);    // ./input/YYYYMM_rain.dat
std::string cellForcingName(int year, int month, int row,
                            int col);  // ./input/YYYYMM_RRR_CCC_rain.dat

// Reads past the `count` integers that open an hour of a text forcing file;
// stops the run with one line naming the file, day, hour and integer when
// one is missing or not an integer.
void skipHourIntegers(std::istream& in, const std::string& name, int day, int hour, int count);

// Opens a forcing file for reading; stops the run with "ROF file cannot
// open." when it cannot be opened and with one line naming it when it is
// not a regular file (a FIFO would block the run for ever).
void openForcingFile(const std::string& name, std::ifstream& in, std::ios::openmode mode);

// The line that refuses the binary forcing file `name` of `month` (1..12)
// for an inRow x inCol grid, or "" when it is a regular file that holds the
// whole month and nothing more.
// `year` and `calendar` give the month's length (the model's by default).
std::string binaryForcingProblem(const std::string& name, int month, int inRow, int inCol,
                                 int year = 0, CalendarKind calendar = CalendarKind::Model);

// Every month's binary forcing file of the span, in month order, before the
// first month is read, so that a missing file, or one of another size, stops the run before
// anything is computed rather than hours into it. A failing file gets the
// lines its month's reading would give: its name, then the refusal.
void checkForcingFiles(int startYear, int startMonth, int monthCount, int inRow, int inCol,
                       CalendarKind calendar = CalendarKind::Model);

}  // namespace kinflow
