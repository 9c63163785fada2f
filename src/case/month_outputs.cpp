#include "case/month_outputs.h"

#include <cstdio>

std::string gaugeSeriesName(int year, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "./output/%04d%02d_gauges.csv", year, month);
  return name;
}

std::string waterBalanceName(int year, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "./output/%04d%02d_waterBalance.csv", year, month);
  return name;
}

std::string structureSeriesName(int year, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "./output/%04d%02d_structures.csv", year, month);
  return name;
}
