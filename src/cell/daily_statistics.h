// The two daily values of a day's 24 hourly outflows.
#pragma once

namespace kinflow {

// Sum in single precision in hour order, divided by 24.
float dailyMean(const float* hours);
// The largest hour, and 0 when every hour is 0 or less.
float dailyMax(const float* hours);

}  // namespace kinflow
