// Water held in a reach: the wetted area A = (Q / alpha)^(1/m) at every node
// below the inflow node, times the segment length. This is the storage whose
// change the node-by-node scheme balances against inflow and outflow: each
// node's update is the continuity of the segment above it.
#pragma once

namespace kinflow {

// m3, from the profile q[0..spaceSteps] (m3/s) of a reach with segment
// length dx and alphaRoot = alpha^(1/m), so that A = Q^(1/m) / alphaRoot.
double reachStorage(const double* q, int spaceSteps, double dx, double alphaRoot);

}  // namespace kinflow
