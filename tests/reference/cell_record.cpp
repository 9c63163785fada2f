// The record's hourly outflow and its daily statistics.
#include "cell/daily_statistics.h"
#include "reference/Cell.h"

namespace kinflow {

float Cell::GetHourlyFlow(int day, int hour) const { return hourlyFlow[day][hour]; }

float Cell::GetDailyFlow(int day) const { return dailyMean(hourlyFlow[day]); }

float Cell::GetHourlyFlowMax(int day) const { return dailyMax(hourlyFlow[day]); }

void Cell::deleteQandA() {
  qCurrent.reset();
  qNext.reset();
  hourlyFlow.reset();
}

}  // namespace kinflow
