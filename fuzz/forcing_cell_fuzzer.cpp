// ./input/YYYYMM_RRR_CCC_rain.dat, the text forcing of one forcing cell. The
// input chooses the cell's indices and the month; the rest is the file.
#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "fuzz_support.h"

using namespace kinflow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory({"input"});
  fuzz_support::Input in(data, size);
  const int row = in.take() % 4;
  const int col = in.take() % 4;
  const int month = in.takeCount(12);
  fuzz_support::writeFile(cellForcingName(2001, month, row, col), in.rest(), in.restSize());
  ROF cell{};
  const float latitude = 35.05f, longitude = 138.05f;
  cell.setInformation(&latitude, &longitude, row, col);
  try {
    cell.readValue(2001, month);
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
  }
  return 0;
}
