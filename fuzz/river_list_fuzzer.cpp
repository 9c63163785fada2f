// ./topoData/riverNumList.dat: a list that is accepted holds river numbers
// greater than 0 only.
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "case/river_list.h"

using namespace kinflow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory({"topoData"});
  fuzz_support::writeFile("topoData/riverNumList.dat", data, size);
  try {
    for (int river : readRiverList()) {
      if (river <= 0) std::abort();
    }
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
  }
  return 0;
}
