// The names of the text files a month's optional outputs write beside its
// result rasters: the run record removes them when the month is computed
// again, and the tools read them.
#pragma once
#include <string>

namespace kinflow {

std::string gaugeSeriesName(int year, int month);      // ./output/YYYYMM_gauges.csv
std::string waterBalanceName(int year, int month);     // ./output/YYYYMM_waterBalance.csv
std::string structureSeriesName(int year, int month);  // ./output/YYYYMM_structures.csv

}  // namespace kinflow
