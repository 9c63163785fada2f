// The model's constants, spelled as the model takes them: a rounder or more
// exact value (pi for 3.14) changes results, and the change grows downstream.
#pragma once

namespace kinflow {

// Metres of latitude per topoScale unit (3 arc-seconds): a cell's true
// north-south extent is topoScale of them.
inline constexpr double kMetresPerTopoScale = 92.6886;

// The north-south extent, metres, that both width rules give every cell:
// that of a 30-arc-second cell whatever the case's cell size, unless the run
// asks for the true one (topoScale x kMetresPerTopoScale).
inline constexpr double kFixedCellExtent = 926.6;

// Q = alpha A^m.
inline constexpr double kPowerM = 1.666667;

// The channel's width rule, B = coefficient x A^exponent (A in km2).
inline constexpr double kChannelWidthCoefficient = 1.061722301;
inline constexpr double kChannelWidthExponent = 0.685081138;

// pi as a cell's width takes it (W = kMetresPerTopoScale topoScale cos(latitude)).
inline constexpr double kModelPi = 3.14;

// A cell's true north-south extent, metres.
inline double trueCellExtent(int topoScale) { return topoScale * kMetresPerTopoScale; }

}  // namespace kinflow
