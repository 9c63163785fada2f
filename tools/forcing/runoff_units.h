// Runoff units through UDUNITS-2: a rate that converts to mm/hr, or an amount
// (a depth, or a mass of water per area) that converts to mm.
#pragma once
#include <string>

namespace kinflow {

enum class RunoffKind { Rate, Amount };

struct RunoffScale {
  RunoffKind kind = RunoffKind::Rate;
  double toMillimetres = 1.0;  // times a value: mm/hr for a rate, mm for an amount
};

// Whether two scales mean the same: the same kind, factors equal to
// rounding ("mm/h" and "mm hr-1"; not "m" and "mm", nor "mm" and "mm/h").
bool sameScale(const RunoffScale& a, const RunoffScale& b);
// "a rate, 1 is 3600 mm/hr", "an amount, 1 is 1000 mm".
std::string describeScale(const RunoffScale& scale);

// The unit database is loaded once for all files.
class RunoffUnits {
 public:
  RunoffUnits();
  ~RunoffUnits();
  RunoffUnits(const RunoffUnits&) = delete;
  RunoffUnits& operator=(const RunoffUnits&) = delete;

  // False with `error` when the text is not a unit or neither kind. A mass of
  // water per area counts 1 kg m-2 as 1 mm (water of 1000 kg m-3).
  bool scaleOf(const std::string& units, RunoffScale& scale, std::string& error) const;

 private:
  struct Units;
  Units* units_;
};

}  // namespace kinflow
