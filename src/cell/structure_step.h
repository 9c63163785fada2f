// Structures that replace a reach: a lake behind a weir, a reservoir run by
// the storage-zone rule, and a store whose release is given. Each hour of a
// structure's cell is one step of its storage equation
//   S_end = S_start + (inflow - outflow) * dt,
// solved so that S never goes below zero and (where it has one) never above
// the capacity; what a full store cannot hold is spilled and counted in the
// outflow. Storage in m3, flows in m3/s, dt in seconds.
#pragma once
#include <cstdint>

namespace kinflow {

enum class StructureKind : std::uint8_t { Lake, Reservoir, Release };

struct StructureRule {
  StructureKind kind = StructureKind::Lake;
  // Lake: surface area (m2), weir width (m) and coefficient (m^0.5/s):
  // Q = coefficient * width * h^1.5 with h = S / area.
  double area = 0.0;
  double weirWidth = 0.0;
  double weirCoefficient = 0.0;
  // Reservoir and release: the storage capacity, m3.
  double capacity = 0.0;
  // Reservoir: the conservative, normal and flood limits as shares of the
  // capacity, and the minimum, normal and non-damaging outflows (m3/s).
  double conservativeShare = 0.0;
  double normalShare = 0.0;
  double floodShare = 0.0;
  double minOutflow = 0.0;
  double normalOutflow = 0.0;
  double nondamagingOutflow = 0.0;
};

// One hour of a structure.
struct StructureHour {
  double storage = 0.0;    // at the hour's end, m3
  double outflow = 0.0;    // the hour's mean outflow, spill included, m3/s
  double spill = 0.0;      // the part of it the full store could not hold, m3/s
  double shortfall = 0.0;  // release asked for and not made, m3/s
  double unmet = 0.0;      // a negative inflow the store could not give, m3/s
};

inline constexpr double kStructureStep = 3600.0;  // one forcing hour, seconds

// The weir's rating: outflow at storage S.
double lakeRating(const StructureRule& lake, double storage);
// The lake's storage at which the weir passes `outflow`: the rating's inverse.
double lakeStorageAt(const StructureRule& lake, double outflow);

// The lake's hour, implicit: S_end solves S_end + dt * Q(S_end) = S_start +
// dt * inflow, so the hour's mean outflow is the rating at its end.
StructureHour lakeHour(const StructureRule& lake, double storage, double inflow, double dt);

// The reservoir's hour: the release of the storage-zone rule at the
// hour's start (reservoirRelease), no more than the water held, and all
// water beyond the capacity spilled.
StructureHour reservoirHour(const StructureRule& reservoir, double storage, double inflow,
                            double dt);
// The release of the storage-zone rule at storage S (m3/s).
double reservoirRelease(const StructureRule& reservoir, double storage, double dt);

// A store whose release is given: `release` as far as the water held allows
// (the rest is the shortfall), all water beyond the capacity spilled.
StructureHour releaseHour(const StructureRule& store, double storage, double inflow, double release,
                          double dt);

// The hour as the river downstream takes it: its outflow in single
// precision, as every cell passes its outflow on, and the storage that keeps
// exactly what was not passed, never below zero nor above `capacity` (0:
// none). `passed` is the outflow handed downstream.
StructureHour passedOn(const StructureHour& hour, double storage, double inflow, double capacity,
                       double dt, float& passed);

}  // namespace kinflow
