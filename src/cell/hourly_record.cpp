// The hourly outflow record of a routed cell and its daily statistics.
#include "cell/Cell.h"

float Cell::GetHourlyFlow(int day, int hour) const { return hourlyFlow[day][hour]; }

float Cell::GetDailyFlow(int day) const {
  float sum = 0.0f;  // single precision, hour order
  for (int h = 0; h < kHoursPerDay; ++h) sum += hourlyFlow[day][h];
  return sum / 24.0f;
}

float Cell::GetHourlyFlowMax(int day) const {
  float largest = 0.0f;
  for (int h = 0; h < kHoursPerDay; ++h) {
    if (hourlyFlow[day][h] > largest) largest = hourlyFlow[day][h];
  }
  return largest;
}

void Cell::deleteQandA() {
  qCurrent.reset();
  qNext.reset();
  hourlyFlow.reset();
}
