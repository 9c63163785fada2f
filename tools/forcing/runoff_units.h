// Runoff units through UDUNITS-2: a rate that converts to mm/hr, or an amount
// (a depth, or a mass of water per area) that converts to mm.
#pragma once
#include <string>

enum class RunoffKind { Rate, Amount };

struct RunoffScale {
  RunoffKind kind = RunoffKind::Rate;
  double toMillimetres = 1.0;  // times a value: mm/hr for a rate, mm for an amount
};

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
