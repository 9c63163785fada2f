// The four topography rasters of a small grid and everything set-up derives
// from them, streamed into the compact store: placement, flow links, reaches,
// routing levels and their order check, and the attachment to forcing. The input chooses the grid's
// size and the rivers of the list; the rest is the rasters' bytes, in file order, each as long as
// the grid needs, the last taking what is left (so a short input makes short files).
#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

#include "fuzz_support.h"
#include "cell/reach.h"
#include "case/forcing_grid.h"
#include "case/topography.h"

using namespace kinflow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory({"topoData"});
  fuzz_support::Input in(data, size);
  const int nRow = in.takeCount(6);
  const int nCol = in.takeCount(6);
  std::vector<int> riverList(in.take() % 4);
  std::iota(riverList.begin(), riverList.end(), 1);
  const RunParameters p = fuzz_support::smallCase(nRow, nCol, 1, 1);

  const char* const files[4] = {"topoData/modDem.bin", "topoData/flowDir.bin",
                                "topoData/flowAcc.bin", "topoData/riverNum.bin"};
  const std::size_t rasterBytes = static_cast<std::size_t>(nRow) * nCol * 4;
  const std::uint8_t* at = in.rest();
  std::size_t left = in.restSize();
  for (int k = 0; k < 4; ++k) {
    const std::size_t bytes = k == 3 ? left : std::min(left, rasterBytes);
    fuzz_support::writeFile(files[k], at, bytes);
    at += bytes;
    left -= bytes;
  }

  try {
    ForcingGrid forcingGrid;
    allocateForcingGrid(p, forcingGrid);
    LoadedReaches loaded = loadReaches(p, RiverSelection(riverList));
    ReachStore& store = loaded.store;
    for (int r = 0; r < p.nRow; ++r) {
      for (int c = 0; c < p.nCol; ++c) {
        const std::int32_t slot = store.slotOf[static_cast<std::size_t>(r) * p.nCol + c];
        if (slot < 0) continue;
        const CellCentre centre = cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale);
        store.reaches[slot].forcing =
            nearestForcingCell(centre.latSec, centre.lonSec, forcingGrid, p.inRow, p.inCol);
      }
    }
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
  }
  return 0;
}
