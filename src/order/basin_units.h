// Basins cut into units at confluences, so that a basin too large for one
// process can be swept by several. A unit is a connected piece of a basin
// (a tributary, or what is left of a main stem); its outlet drains into one
// cell of its parent unit, or leaves the basin. The cut is a pure function of
// the network and the target: every process computes the same one.
#pragma once
#include <cstdint>
#include <vector>

namespace kinflow {

struct BasinUnits {
  std::vector<int> unitOf;            // per reach
  std::vector<std::uint32_t> outlet;  // per unit: its outlet reach
  std::vector<int> parent;            // per unit: the unit its outlet drains into, or -1
  std::vector<int> depth;             // per unit: units between it and its basin's outlet
  std::vector<std::uint64_t> cells;   // per unit
  int cutBasins = 0;                  // basins cut into more than one unit
};

// `down`: per reach, the reach it drains into, or kNoReach; every reach
// comes after the reaches that drain into it. A basin of more than `target`
// reaches is cut: walking up from its outlet, a tributary of at most
// `target` reaches whose parent holds more becomes a unit (small ones wait
// while larger ones are found), and what remains is one more unit or is cut
// again the same way. Every unit holds at most `target` reaches; a basin of
// at most `target` reaches is one unit. Units are numbered in the order they
// are cut, so a unit's parent has a larger number.
inline constexpr std::uint32_t kNoReach = 0xffffffffu;
BasinUnits cutBasins(const std::vector<std::uint32_t>& down, std::uint64_t target);

}  // namespace kinflow
