// ./restart/YYYYMM_state.bin, the warm-start state, checked against a fixed
// small case (3 x 4 cells, two of them routed, one forcing cell) whose run
// starts in November 2000. The first input byte tells the harness to put
// the case's own checksum (bit 0) and a correct state checksum (bit 1) into
// the header, so that the fuzzer gets past them to the records; the rest is
// the file. An accepted state, saved again, must give back its own bytes; a
// refused one must leave the grids as they were.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_support.h"
#include "io/restart_state.h"
#include "case/forcing_grid.h"
#include "case/topography.h"

using namespace kinflow;

namespace {

struct SmallCase {
  RunParameters params = fuzz_support::smallCase(3, 4, 1, 1);
  std::vector<int> riverList{1};
  ReachStore store;
  ForcingGrid forcingGrid;
  std::uint64_t caseChecksum = 0;

  SmallCase() {
    // Row 1 drains east: (1,1) -> (1,2) -> the border cell (1,3). Rows are
    // the same read from either end, so file order needs no care.
    const float dem[12] = {10, 9, 8, 7, 10, 9, 8, 7, 10, 9, 8, 7};
    const int flowDir[12] = {0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0};
    const int flowAcc[12] = {1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1, 1};
    const int riverNum[12] = {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
    write("topoData/modDem.bin", dem);
    write("topoData/flowDir.bin", flowDir);
    write("topoData/flowAcc.bin", flowAcc);
    write("topoData/riverNum.bin", riverNum);
    allocateForcingGrid(params, forcingGrid);
    store = loadReaches(params, RiverSelection(riverList)).store;
    for (auto& row : forcingGrid) {
      for (ROF& cell : row) cell.initialize();
    }
    caseChecksum = ::caseChecksum(params.nRow, params.nCol, riverList);
  }

  template <typename T>
  static void write(const char* path, const T (&values)[12]) {
    fuzz_support::writeFile(path, reinterpret_cast<const std::uint8_t*>(values), sizeof values);
  }

  // Everything a warm start may change.
  std::vector<unsigned char> snapshot() const {
    std::vector<unsigned char> bytes;
    const auto add = [&bytes](const void* p, std::size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      bytes.insert(bytes.end(), b, b + n);
    };
    for (const Reach& reach : store.reaches) add(&reach.forcing, sizeof reach.forcing);
    add(store.profile.data(), store.profile.size() * sizeof(double));
    for (const auto& row : forcingGrid) {
      for (const ROF& cell : row) add(cell.value, sizeof cell.value);
    }
    return bytes;
  }
};

std::vector<unsigned char> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory({"topoData", "restart"});
  static SmallCase small;
  static const RestartStates states(small.store, small.params.inRow, small.params.inCol,
                                    small.riverList);

  fuzz_support::Input in(data, size);
  const std::uint8_t fix = in.take();
  std::vector<unsigned char> state(in.rest(), in.rest() + in.restSize());
  if (state.size() >= sizeof(StateHeader)) {
    if (fix & 1) {
      std::memcpy(state.data() + offsetof(StateHeader, caseChecksum), &small.caseChecksum, 8);
    }
    if (fix & 2) {
      // The checksum of the whole file with its own field taken as zero.
      constexpr std::size_t field = offsetof(StateHeader, stateChecksum);
      std::memset(state.data() + field, 0, 8);
      const std::uint64_t sum = fnv1a64(state.data(), state.size());
      std::memcpy(state.data() + field, &sum, 8);
    }
  }
  const char* const name = "./restart/200010_state.bin";
  fuzz_support::writeFile(name, state.data(), state.size());

  const std::vector<unsigned char> before = small.snapshot();
  try {
    if (!states.continueBefore(2000, 11, small.store, small.forcingGrid)) std::abort();
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
    if (small.snapshot() != before) std::abort();
    return 0;
  }
  states.save(2000, 10, small.store, small.forcingGrid);
  if (readAll(name) != state) std::abort();
  return 0;
}
