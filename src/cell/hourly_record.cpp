// The hourly outflow record of a routed cell and its daily statistics.
#include "cell/Cell.h"
#include "cell/daily_statistics.h"

float dailyMean(const float* hours) {
  float sum = 0.0f;  // single precision, hour order
  for (int h = 0; h < kHoursPerDay; ++h) sum += hours[h];
  return sum / 24.0f;
}

float dailyMax(const float* hours) {
  float largest = 0.0f;
  for (int h = 0; h < kHoursPerDay; ++h) {
    if (hours[h] > largest) largest = hours[h];
  }
  return largest;
}

float Cell::GetHourlyFlow(int day, int hour) const { return hourlyFlow[day][hour]; }

float Cell::GetDailyFlow(int day) const { return dailyMean(hourlyFlow[day]); }

float Cell::GetHourlyFlowMax(int day) const { return dailyMax(hourlyFlow[day]); }

void Cell::deleteQandA() {
  qCurrent.reset();
  qNext.reset();
  hourlyFlow.reset();
}
