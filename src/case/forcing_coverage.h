// Whether the forcing grid lies where the simulated cells are: a slip in a
// coordinate of param.dat would otherwise feed every cell from an edge
// forcing cell, far away.
#pragma once
#include <string>
#include <vector>

#include "case/run_parameters.h"

namespace kinflow {

class ForcingCoverage {
 public:
  explicit ForcingCoverage(const RunParameters& params);

  // Whether a cell centre (degrees, the coordinates the attachment measures
  // from) lies within one forcing-cell spacing of the forcing grid.
  bool covers(double lat, double lon) const;

  // The refusal for the simulated cell at (row, col), naming both grids' extents.
  std::string refusal(int row, int col, double lat, double lon) const;

 private:
  struct Span {
    double low, high;  // degrees
    bool holds(double x, double slack) const { return x >= low - slack && x <= high + slack; }
  };
  RunParameters p_;
  Span latCentres_, lonCentres_;
  std::vector<Span> lonRuns_;
  double latSlack_, lonSlack_;
};

}  // namespace kinflow
