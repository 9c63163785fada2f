// The month's water balance of every selected river, written to
// ./output/YYYYMM_waterBalance.csv: lateral inflow from the forcing over whole
// forcing intervals, inflow from cells of other rivers, outflow at the
// river's outlets, the change of the water stored in its reaches, and what
// is left over (inflow - outflow - storage change), also as a share of the
// inflow.
#pragma once
#include <string>
#include <vector>

#include "cell/Cell.h"
#include "run/day_observer.h"
#include "run/run_parameters.h"

std::string waterBalanceName(int year, int month);  // ./output/YYYYMM_waterBalance.csv

class WaterBalance : public DayObserver {
 public:
  WaterBalance(const RunParameters& params, const CellGrid& cellGrid,
               const std::vector<int>& riverList);
  void monthStarts(int year, int month) override;
  void dayDone(int day) override;
  void monthDone(int year, int month) override;

  struct Sums {
    double lateral = 0.0, upstream = 0.0, outflow = 0.0, storageStart = 0.0, storageEnd = 0.0;
  };
  const std::vector<Sums>& sums() const { return sums_; }  // one per river, ascending

 private:
  struct Member {
    const Cell* cell;
    int river;                     // index into rivers_
    bool outlet;                   // its outflow leaves the river
    std::vector<const Cell*> in;   // upstream cells of other rivers
  };
  int topoScale_;
  double interval_;  // seconds of one forcing value
  std::vector<int> rivers_;
  std::vector<Member> members_;
  std::vector<Sums> sums_;
};
