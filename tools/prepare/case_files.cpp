/*
 * Turns a prepared case into its files: rasters become headerless little-endian bytes with rows
 * reversed, rivers become one text line each, and the run parameters are either built from the
 * grid frame or taken over from an existing param.dat of the same grid. writeCase then stages
 * every file in one OutputSet and commits it.
 */
#include "case_files.h"

#include "case/case_settings.h"
#include "case/param_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "base/safe_files.h"

namespace kinflow {

namespace {

// Least significant byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
void appendLE(std::string& bytes, std::uint32_t bits) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

}  // namespace

template <typename T>
std::string rasterBytes(const std::vector<T>& grid, int rows, int cols) {
  static_assert(sizeof(T) == 4, "raster values are 4 bytes");
  std::string bytes;
  bytes.reserve(grid.size() * 4);
  // Rows are written from the last (southernmost) to the first, columns west to east.
  for (int r = rows - 1; r >= 0; --r) {
    for (int c = 0; c < cols; ++c) {
      std::uint32_t bits;
      // memcpy copies the 4-byte pattern of a float or int32 as it is, with no conversion and no
      // aliasing through a pointer cast.
      std::memcpy(&bits, &grid[static_cast<std::size_t>(r) * cols + c], 4);
      appendLE(bytes, bits);
    }
  }
  return bytes;
}

// The template is defined only here, so only these two instantiations can be linked.
template std::string rasterBytes(const std::vector<float>&, int, int);
template std::string rasterBytes(const std::vector<std::int32_t>&, int, int);

std::string riverListText(const std::vector<RiverRecord>& rivers) {
  std::string text;
  for (const RiverRecord& r : rivers) {
    char line[200];
    // The sixth field is written as a constant 0; areas and lengths carry three decimals.
    std::snprintf(line, sizeof line, "%d %d %d %d %d 0 %.3f %.3f\n", r.number, r.outletRow,
                  r.outletCol, r.cells, r.numberedCells, r.areaKm2, r.lengthKm);
    text += line;
  }
  return text;
}

void requireCaseKinflowTakes(const std::string& source, const RunParameters& p) {
  RunParameters read;
  std::string why;
  // A round trip through the file text, so p is judged by the same parser that reads param.dat.
  if (!parseRunParameters(formatParamFile(p), read, why)) {
    stopRun(source + ": gives a case kinflow refuses: " + why);
  }
}

RunParameters caseParameters(const GridFrame& f, const std::string& outDir, bool classic,
                             bool& kept) {
  namespace fs = std::filesystem;
  RunParameters p;
  p.topoScale = f.topoScale;
  p.nCol = f.cols;
  p.nRow = f.rows;
  p.swLon = static_cast<float>(f.westDeg);
  p.swLat = static_cast<float>(f.southDeg());
  // Placeholders until kinflow-forcing fills them: one forcing cell over the
  // whole grid, hourly, January 2000.
  p.inCol = 1;
  p.inRow = 1;
  // The single forcing cell spans the whole grid and is centred on it: for 100 columns of 0.01
  // degrees, lonRes is 1 degree and inLon0 lies 0.5 degree east of westDeg.
  p.lonRes = static_cast<float>(f.cols * f.cellDeg);
  p.latRes = static_cast<float>(f.rows * f.cellDeg);
  p.inLon0 = static_cast<float>(f.westDeg + 0.5 * f.cols * f.cellDeg);
  p.inLat0 = static_cast<float>(f.southDeg() + 0.5 * f.rows * f.cellDeg);
  p.inputInterval = 3600;
  p.startYear = 2000;
  p.endYear = 2000;
  p.startMonth = 1;
  p.endMonth = 1;
  // The physics of the bundled example.
  p.timeStep = 600;
  p.spaceSteps = 4;
  p.weight = 0.6;
  p.nSlope = 0.4;
  p.nChannel = 0.03;
  p.areaThreshold = 50;
  p.initRunoff = 0.5;
  if (!classic) p = withCaseSettings(p);

  // A case prepared again on the same grid keeps what was set since: the
  // forcing values and span kinflow-forcing wrote, the physics values a user
  // tuned. Placeholders there would leave the forcing files misread.
  const fs::path out = outDir;
  kept = false;
  {
    RunParameters existing;
    std::string ignored;
    // Only an existing, readable param.dat whose scale, size and float origin match exactly is
    // taken over; an unreadable one is passed over without a message.
    if (fs::exists(out / "param.dat") &&
        readParamFile((out / "param.dat").string(), existing, ignored) &&
        existing.topoScale == p.topoScale && existing.nCol == p.nCol && existing.nRow == p.nRow &&
        existing.swLon == p.swLon && existing.swLat == p.swLat) {
      // The whole file replaces p, so its values also win over those withCaseSettings applied.
      p = existing;
      kept = true;
    }
  }
  return p;
}

void writeCase(const std::filesystem::path& out, const std::vector<float>& modDem,
               const std::vector<std::int32_t>& codes, const std::vector<std::int32_t>& flowAcc,
               const std::vector<std::int32_t>& riverNum, const std::vector<RiverRecord>& records,
               const RunParameters& p, int rows, int cols, const std::string& settings) {
  namespace fs = std::filesystem;
  for (const char* sub : {"topoData", "input", "output"}) {
    std::error_code ec;
    fs::create_directories(out / sub, ec);
    if (ec) stopRun((out / sub).string() + ": cannot create (" + ec.message() + ")");
  }
  const fs::path topo = out / "topoData";
  // Each raster is added whole in turn, so that only one is held as bytes
  // at a time.
  OutputSet set;
  const auto addFile = [&set](const fs::path& path, const std::string& bytes) {
    set.addWhole(path.string(), bytes);
  };
  // Each byte string is a temporary that lives only through its addWhole call.
  addFile(topo / "modDem.bin", rasterBytes(modDem, rows, cols));
  addFile(topo / "flowDir.bin", rasterBytes(codes, rows, cols));
  addFile(topo / "flowAcc.bin", rasterBytes(flowAcc, rows, cols));
  addFile(topo / "riverNum.bin", rasterBytes(riverNum, rows, cols));
  addFile(topo / "riverNumList.dat", riverListText(records));
  if (!settings.empty()) addFile(out / kCaseSettingsName, settings);
  addParamFile(set, (out / "param.dat").string(), formatParamFile(p));
  set.commit();
}

}  // namespace kinflow
