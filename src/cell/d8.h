// The D8 code table: code 1 to 8 names the downstream neighbour clockwise from
// north; row index grows southwards, column index eastwards.
#pragma once

namespace kinflow {

struct D8Offset {
  int dRow;
  int dCol;
};

// Index 0 (no outflow) has no neighbour.
inline constexpr D8Offset kD8Offsets[9] = {{0, 0}, {-1, 0}, {-1, 1}, {0, 1},  {1, 1},
                                           {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

inline bool isD8Neighbour(int code) { return code >= 1 && code <= 8; }
inline bool isD8Diagonal(int code) { return code == 2 || code == 4 || code == 6 || code == 8; }

}  // namespace kinflow
