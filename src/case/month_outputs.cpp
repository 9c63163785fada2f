#include "case/month_outputs.h"

#include "base/month_file_name.h"

std::string gaugeSeriesName(int year, int month) {
  return monthFileName("./output/", year, month, "_gauges.csv");
}

std::string waterBalanceName(int year, int month) {
  return monthFileName("./output/", year, month, "_waterBalance.csv");
}
