// A group of up to 16 reaches through one day with every operation of the
// node update in vector lanes: one or two vectors of 8 lanes, each an AVX-512
// register or two AVX2 registers of 4. Each lane does the arithmetic of advanceReachHour in the
// same order with IEEE add, multiply, divide and compare (the same bits in a
// lane as in a scalar register; never fused), and takes its powers from the
// exact vector pow, so each reach's bits are those of advancing it alone.
// A group of fewer reaches fills the other lanes with a still channel whose
// results are dropped.
//
// The path follows the run's vector pow (chosen at start-up): 8 lanes of pow
// run the AVX-512 kernel, 4 the AVX2 one; with std::pow (the CPU lacks both,
// the start-up check refused them, or KINFLOW_SCALAR_POW=1) there is none.
#pragma once
#include "cell/kinematic_wave.h"

namespace kinflow {

inline constexpr int kVectorLanes = 8;
inline constexpr int kGroupLanes = 2 * kVectorLanes;

// What the node updates of a group's reaches need, lane by lane.
struct GroupReaches {
  double dx[kGroupLanes];
  double dtOverDx[kGroupLanes];
  double alphaRoot[kGroupLanes];
};

// A day of a group, lane-minor with a stride of 16 (value [h * 16 + i] is
// hour h of lane i), of which the first 8 x `vectors` lanes are stepped:
//   tile     (spaceSteps + 1) x 16 profiles, in place;
//   inflow   24 x 16 upstream inflows;
//   lateral  24 x 16 lateral inflows at the end of each hour (m2/s);
//   outflow  24 x 16 hourly mean outflows;
//   work     groupDayWork(spaceSteps) doubles of scratch.
using GroupDayKernel = void (*)(int vectors, double* tile, const double* inflow,
                                const double* lateral, const GroupReaches& reaches,
                                const SchemeConstants& scheme, float* outflow, double* work);

// The kernels, in cell/group_kernels_avx512.cpp and cell/group_kernels_avx2.cpp.
extern const GroupDayKernel advanceGroupDayAvx512;
extern const GroupDayKernel advanceGroupDayAvx2;

// The scratch a group's day needs: the powers of the day's inflows and of a
// sub-step's old node values, and one node's arguments and powers.
inline int groupDayWork(int spaceSteps) { return (24 + spaceSteps + 1) * kGroupLanes; }

// The kernel for the run's vector pow, or null when the powers are std::pow's.
GroupDayKernel groupDayKernel(const LanePow& pow);

// Of a kernel's two builds, the one for `pow`'s lanes: 8 the AVX-512 one, 4
// the AVX2 one; null (std::pow) otherwise.
template <class Kernel>
Kernel kernelForLanes(const LanePow& pow, Kernel avx512, Kernel avx2) {
  if (pow.width == 8) return avx512;
  if (pow.width == 4) return avx2;
  return nullptr;
}

// The still channel of an unused lane: a steady flow (m3/s), its powers on
// the vector pow's common path.
inline constexpr double kIdleLaneFlow = 1.5;

}  // namespace kinflow
