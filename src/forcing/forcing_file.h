// Names of the monthly forcing files.
#pragma once
#include <string>

std::string binaryForcingName(int year, int month);             // ./input/YYYYMM_rain.bin
std::string textForcingName(int year, int month);               // ./input/YYYYMM_rain.dat
std::string cellForcingName(int year, int month, int row, int col);  // ./input/YYYYMM_RRR_CCC_rain.dat
