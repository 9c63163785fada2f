// ./input/YYYYMM_rain.dat, the grid text forcing. The input chooses the
// forcing grid (up to 3 x 3) and the month; the rest is the file.
#include <vector>

#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "fuzz_support.h"

using namespace kinflow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory({"input"});
  fuzz_support::Input in(data, size);
  const int inRow = in.takeCount(3);
  const int inCol = in.takeCount(3);
  const int month = in.takeCount(12);
  fuzz_support::writeFile(textForcingName(2001, month), in.rest(), in.restSize());
  ForcingGrid forcingGrid(inRow, std::vector<ROF>(inCol));
  try {
    read2DValueAsc(forcingGrid, 2001, month, inRow, inCol);
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
  }
  return 0;
}
