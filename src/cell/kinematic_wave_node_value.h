// Node j's new value in the theta-weighted scheme, written once for every
// lane type: statements included inside the node loop of the scalar step,
// the interleaved reaches and the group kernels, where the lane operations
// and the NodeConstants `c` (cell/kinematic_wave_node_body.h) are in scope
// and, for the node, the old values of nodes j - 1 and j (nodeQ1, nodeQ2),
// the new value of node j - 1 (nodeQ3), the powers Q1^p and E^p (nodeQ1Power,
// nodeEPower), the lateral inflow q (nodeQl, m2/s) and q dt (nodeQDt), and
// the reach's nodeDx, nodeDtOverDx and nodeAlphaRoot. Declares `nodeNew`; a
// negative result is no flow. Statements rather than a function: the group
// kernel runs 5% slower through a function, the operations the same.
const Lanes celerity = mul(mul(mul(add(nodeQ1Power, nodeEPower), c.m), nodeAlphaRoot), c.half);
const Lanes numerator =
    add(mul(sub(mul(add(mul(nodeDtOverDx, nodeQ3), nodeQDt), c.theta),
                mul(mul(sub(div(sub(nodeQ2, nodeQ1), nodeDx), nodeQl), c.dt), c.oneMinusTheta)),
            celerity),
        nodeQ2);
const Lanes denominator = add(div(mul(mul(celerity, c.dt), c.theta), nodeDx), c.one);
Lanes nodeNew = div(numerator, denominator);
nodeNew = select(lessThan(nodeNew, c.zero), nodeNew, c.zero);
