#include "case/month_outputs.h"

#include "base/month_file_name.h"

namespace kinflow {

std::string gaugeSeriesName(int year, int month) {
  return monthFileName("./output/", year, month, "_gauges.csv");
}

std::string waterBalanceName(int year, int month) {
  return monthFileName("./output/", year, month, "_waterBalance.csv");
}

std::string structureSeriesName(int year, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "./output/%04d%02d_structures.csv", year, month);
  return name;
}

}  // namespace kinflow
