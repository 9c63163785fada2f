// The daily statistics of a routed cell's hourly outflow.
#include "cell/daily_statistics.h"
#include "model/calendar.h"

namespace kinflow {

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

}  // namespace kinflow
