#include "forcing/forcing_checksum.h"

#include <vector>

#include "base/checksum.h"

std::uint64_t forcingChecksum(const ForcingGrid& forcingGrid, int days) {
  // Row by row in parallel, then the rows' sums in order.
  std::vector<std::uint64_t> rows(forcingGrid.size());
#pragma omp parallel for schedule(static)
  for (std::size_t r = 0; r < forcingGrid.size(); ++r) {
    std::uint64_t hash = fnv1a64(nullptr, 0);
    for (const ROF& cell : forcingGrid[r]) {
      for (int d = 1; d <= days; ++d) hash = fnv1a64(cell.value[d], sizeof cell.value[d], hash);
    }
    rows[r] = hash;
  }
  return fnv1a64(rows.data(), rows.size() * sizeof(std::uint64_t));
}
