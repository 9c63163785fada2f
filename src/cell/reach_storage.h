// Water held in a reach: the wetted area A = (Q / alpha)^(1/m) at every node
// below the inflow node, times the segment length. This is the storage whose
// change the node-by-node scheme balances against inflow and outflow: each
// node's update is the continuity of the segment above it.
#pragma once
#include "cell/Cell.h"

double reachStorage(const Cell& cell);  // m3, from the current profile
