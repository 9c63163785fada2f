#include "forcing/forcing_checksum.h"

#include <vector>

#include "base/checksum.h"

namespace kinflow {

std::uint64_t forcingChecksum(
    const ForcingGrid& forcingGrid, int days,
    const std::function<void(int rows, const std::function<void(int)>& row)>& forEachRow) {
  // Row by row, then the rows' sums in order.
  std::vector<std::uint64_t> rows(forcingGrid.size());
  const auto hashRow = [&](int r) {
    std::uint64_t hash = fnv1a64(nullptr, 0);
    for (const ROF& cell : forcingGrid[static_cast<std::size_t>(r)]) {
      for (int d = 1; d <= days; ++d) hash = fnv1a64(cell.value[d], sizeof cell.value[d], hash);
    }
    rows[static_cast<std::size_t>(r)] = hash;
  };
  const int count = static_cast<int>(forcingGrid.size());
  if (forEachRow) {
    forEachRow(count, hashRow);
  } else {
    for (int r = 0; r < count; ++r) hashRow(r);
  }
  return fnv1a64(rows.data(), rows.size() * sizeof(std::uint64_t));
}

}  // namespace kinflow
