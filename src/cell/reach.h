// What set-up derives for one routed cell, as free functions of the raster
// values, shared by the cell record and the compact reach store. Every
// expression keeps the model's order of operations.
#pragma once
#include "model/constants.h"

namespace kinflow {

// Centre and west-east extent of the cell at (row, col), row 0 north.
struct CellCentre {
  float latSec;     // arc-seconds
  float lonSec;     // arc-seconds
  float cellWidth;  // metres
};
CellCentre cellCentre(int row, int col, int nRow, float swLat, float swLon, int topoScale);

// The reach of a routed cell.
struct ReachHydraulics {
  double reachLength;  // metres
  double sinSlope;
  double flowWidth;  // metres
  double manningN;
  double invWidth;
  double alpha;      // Q = alpha * A^m
  double dx;         // segment length, metres
  double alphaRoot;  // alpha^(1/m)
  double dtOverDx;   // timeStep / dx
};

// downstreamElevation is null for a reach with no downstream cell.
ReachHydraulics reachHydraulics(int flowDir, int flowAcc, float cellWidth, float elevation,
                                const float* downstreamElevation, double nSlope, double nChannel,
                                int areaThreshold, int spaceSteps, int timeStep, int topoScale,
                                double widthExtent = kFixedCellExtent);

// The steady initial profile, nodes 0..spaceSteps, from the initial runoff:
// linear from the inflow of the flowAcc - 1 cells above to the outflow of all.
struct InitialDischarge {
  InitialDischarge(double initRunoff, int topoScale, float cellWidth, int flowAcc);
  double at(int node, int spaceSteps) const {
    return ((spaceSteps - node) * qIn + node * qOut) / spaceSteps;
  }
  double qIn, qOut;
};
void initialProfile(double* q, int spaceSteps, double initRunoff, int topoScale, float cellWidth,
                    int flowAcc);

// The lateral inflow (m2/s) the initial runoff gives a reach.
double initialLateralInflow(double initRunoff, int topoScale, float cellWidth, double reachLength);

}  // namespace kinflow
