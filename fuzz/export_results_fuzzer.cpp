// The readers of kinflow-export and kinflow-plot: ./param.dat as the tools
// load it (span, grid axes), the size check of a month's two result rasters
// and their day layers read in sequence and by offset. The input is the text
// of param.dat, a line "%%", then the bytes that both rasters of the span's
// first month hold; the last 16 bytes also give a point to look up.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "results.h"

using namespace kinflow;

namespace {

void checkLine(const std::string& error) {
  if (error.empty() || error.find('\n') != std::string::npos) std::abort();
}

// Keeps each input cheap: the harness visits every month of the span, and a
// large grid only asks for memory the fuzzer's limit would report.
bool smallEnough(const RunParameters& p) {
  const long long months =
      12LL * (static_cast<long long>(p.endYear) - p.startYear) - p.startMonth + p.endMonth + 1;
  return months <= 36 && static_cast<long long>(p.nRow) * p.nCol <= 4096 && p.topoScale <= 100000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory({"output"});
  const char* const end = reinterpret_cast<const char*>(data) + size;
  static const char kSeparator[] = "\n%%\n";
  const char* split = std::search(reinterpret_cast<const char*>(data), end, kSeparator,
                                  kSeparator + sizeof kSeparator - 1);
  const char* raster = split == end ? end : split + sizeof kSeparator - 1;
  fuzz_support::writeFile("param.dat", data,
                          static_cast<std::size_t>(split - reinterpret_cast<const char*>(data)));

  RunParameters p;
  std::string error;
  if (loadRunParameters("param.dat", p, error) && !smallEnough(p)) return 0;

  ResultSet results;
  if (!results.load(".", error)) {
    checkLine(error);
    return 0;
  }
  const ResultMonth first = results.months().front();
  const auto rasterBytes = reinterpret_cast<const std::uint8_t*>(raster);
  const std::size_t rasterSize = static_cast<std::size_t>(end - raster);
  // Removed again when this input is done: no later input may find them.
  struct Rasters {
    std::string mean, max;
    ~Rasters() {
      std::remove(mean.c_str());
      std::remove(max.c_str());
    }
  } written{results.rasterPath(first, Raster::DailyMean),
            results.rasterPath(first, Raster::DailyMax)};
  fuzz_support::writeFile(written.mean, rasterBytes, rasterSize);
  fuzz_support::writeFile(written.max, rasterBytes, rasterSize);

  // The point: the nearest cell, when there is one, lies in the grid.
  double point[2] = {0.0, 0.0};
  if (rasterSize >= sizeof point) std::memcpy(point, end - sizeof point, sizeof point);
  GridCell cell{};
  if (nearestCell(results.axes(), point[0], point[1], cell, error)) {
    if (cell.row < 0 || cell.row >= p.nRow || cell.col < 0 || cell.col >= p.nCol) std::abort();
  } else {
    checkLine(error);
  }

  // The tools stop at the first month that fails; the second month has no files.
  if (results.months().size() > 1) {
    if (results.checkMonth(*++results.months().begin(), error)) std::abort();
    checkLine(error);
  }
  if (!results.checkMonth(first, error)) {
    checkLine(error);
    return 0;
  }
  // Every layer read in sequence, and its first and last value again by offset.
  LayerReader sequence(results.rasterPath(first, Raster::DailyMean), results.layerSize());
  LayerReader byOffset(results.rasterPath(first, Raster::DailyMax), results.layerSize());
  std::vector<float> layer;
  for (int d = 0; d < first.days; ++d) {
    if (!sequence.next(layer, error)) std::abort();  // the size was checked
    for (long long index : {0LL, results.layerSize() - 1}) {
      float value = 0.0f;
      if (!byOffset.valueAt(d, index, value, error) ||
          std::memcmp(&value, &layer[static_cast<std::size_t>(index)], sizeof value) != 0) {
        std::abort();
      }
    }
  }
  return 0;
}
