// One cell of the topography grid: its fixed description, its links in the
// flow network and, for a routed cell (riverNum > 0, not on the border), the
// kinematic-wave reach it stands for. The record is the reference the tests
// hold the compact store and the free functions of cell/ to, call by call;
// no program links it.
#pragma once
#include <memory>
#include <vector>

#include "model/calendar.h"

namespace kinflow {

struct ROF;
struct Cell;

using CellGrid = std::vector<std::vector<Cell>>;  // row 0 is the northernmost row

// Every neighbour of an outlet may drain into it, so eight slots.
inline constexpr int kMaxUpstream = 8;

struct Cell {
  float latSec;                  // cell-centre latitude, arc-seconds
  float lonSec;                  // cell-centre longitude, arc-seconds
  int flowDir;                   // D8 code; 10 until the raster is read
  int flowAcc;                   // cells draining through this one, itself included
  int upstreamCount;             // registered upstream neighbours
  int riverNum;                  // 0 or less: on no river
  float cellWidth;               // west-east extent, metres
  float elevation;               // metres
  ROF* forcing;                  // nearest eligible forcing cell, not owned
  Cell* downstream;              // not owned
  Cell* upstream[kMaxUpstream];  // filled from slot 0 without gaps
  int interior;                  // 1 interior, -1 border

  // Reach of a routed cell (set by Set_parameter / initialize).
  std::unique_ptr<float[][kHoursPerDay]> hourlyFlow;  // [day-1][hour-1], m3/s
  double invWidth;
  double manningN;
  double reachLength;  // metres
  double flowWidth;    // metres
  double sinSlope;
  int spaceSteps;
  double dx;                           // segment length, metres
  int timeStep;                        // seconds
  double weight;                       // theta
  double alpha;                        // Q = alpha * A^m
  double powerM;                       // m
  std::unique_ptr<double[]> qCurrent;  // nodes 0..spaceSteps, m3/s
  std::unique_ptr<double[]> qNext;
  double mQlc;  // lateral inflow at the start of the hour, m2/s
  double mQln;  // lateral inflow at the end of the hour, m2/s

  // Values of the scheme that stay the same for every node and sub-step of
  // the reach, computed once by Set_parameter exactly as the formula would.
  double celerityPower;   // p = (m - 1) / m
  double alphaRoot;       // alpha^(1/m)
  double dtOverDx;        // timeStep / dx
  double oneMinusWeight;  // 1 - theta

  // Placement and network (set-up).
  void setElevation(int row, int col, int nRow, int nCol, float swLat, float swLon, int topoScale,
                    float elevation);
  void setNULL();
  void setDownStreamGrid(int row, int col, CellGrid& cellGrid);
  void setUpStreamGrid();
  void countNumberOfUpStreamGrid();

  // Reach parameters and steady initial state.
  void Set_parameter(double nSlope, double nChannel, int areaThreshold, int spaceSteps,
                     int timeStep, double weight, int subSteps, int topoScale);
  void initialize(double initRunoff, int topoScale);

  // Forcing cell: the nearest one with data at day 1, hour 0.
  void setROFCell(std::vector<std::vector<ROF>>& forcingGrid, int inRow, int inCol);

  // One forcing hour of the kinematic wave (day and hour count from 1).
  void getLateralRunoff(int day, int hour, int topoScale);
  void Calculate(int day, int hour, int subSteps);

  // Hourly record (day and hour count from 0).
  float GetHourlyFlow(int day, int hour) const;
  float GetDailyFlow(int day) const;
  float GetHourlyFlowMax(int day) const;
  void deleteQandA();

  bool isRouted() const { return interior >= 0 && riverNum > 0; }
};

// Upstream registration and counting on a grid of cell records, row-major,
// routed cells only.
void linkFlowNetwork(CellGrid& cellGrid);

}  // namespace kinflow
