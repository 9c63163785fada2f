/*
 * Checks that every rank read the same case, as one 64-bit checksum per input. Summer folds fields
 * into a running hash in a fixed order, and the checksum functions feed it the options, the
 * parameters and the river list. requireSameAcross gathers every rank's sum and stops every rank
 * together on any difference. It and its callers are collective, so every rank must call them in
 * the same order.
 */
#include "mpi/same_inputs.h"

#include <functional>

#include "base/console.h"
#include "io/raster_file.h"
#include "io/restart_format.h"
#include "mpi/mpi_share.h"

namespace kinflow {

void requireSameAcross(MPI_Comm comm, const std::string& what, const std::string& differs,
                       std::uint64_t checksum) {
  int ranks = 1;
  MPI_Comm_size(comm, &ranks);
  std::vector<std::uint64_t> all(static_cast<std::size_t>(ranks));
  // MPI_UNSIGNED_LONG_LONG carries the uint64_t, and the assertion keeps the two the same width.
  static_assert(sizeof(unsigned long long) == sizeof(std::uint64_t), "64-bit checksums");
  MPI_Allgather(&checksum, 1, MPI_UNSIGNED_LONG_LONG, all.data(), 1, MPI_UNSIGNED_LONG_LONG, comm);
  std::vector<int> other;
  // Only rank 0 is the reference, so ranks that differ from it are each named in ascending order,
  // even where they agree with one another.
  for (int r = 1; r < ranks; ++r) {
    if (all[r] != all[0]) other.push_back(r);
  }
  if (other.empty()) return;
  // Every rank holds every checksum, so every rank stops with this line.
  std::string line = what + ": rank" + (other.size() > 1 ? "s " : " ");
  for (std::size_t i = 0; i < other.size(); ++i) {
    // With ranks 1, 2 and 4 named, the second name gets ", " (i + 1 = 2 of 3) and the last gets "
    // and " (i + 1 = 3).
    if (i > 0) line += i + 1 == other.size() ? " and " : ", ";
    line += std::to_string(other[i]);
  }
  stopEveryRank(line + " " + differs);
}

namespace {

// Fields one after another, each as its bytes: no padding enters the sum.
class Summer {
 public:
  template <typename T>
  Summer& add(const T& value) {
    // Continues the running hash over the field's bytes, so both the order of adds and each
    // field's size enter the sum.
    hash_ = fnv1a64(&value, sizeof value, hash_);
    return *this;
  }
  Summer& add(const std::string& text) {
    // The length goes in first, so the strings "ab","c" and "a","bc" give different sums.
    add(text.size());
    hash_ = fnv1a64(text.data(), text.size(), hash_);
    return *this;
  }
  std::uint64_t sum() const { return hash_; }

 private:
  std::uint64_t hash_ = fnv1a64(nullptr, 0);
};

}  // namespace

// The order of fields is part of the checksum, and enums enter as int; the case directory is left
// out so that ranks reading their own copies can still agree.
std::uint64_t optionsChecksum(const Options& o, int planRanks, bool more) {
  return Summer()
      .add(more)
      .add(planRanks)
      .add(static_cast<int>(o.action))
      .add(o.gauges)
      .add(o.snapRadius)
      .add(o.waterBalance)
      .add(static_cast<int>(o.scheme))
      .add(o.trueCellExtent)
      .add(static_cast<int>(o.calendar))
      .add(static_cast<int>(o.start))
      .add(o.spinupMonths)
      .sum();
}

std::uint64_t parametersChecksum(const RunParameters& p) {
  return Summer()
      .add(p.topoScale)
      .add(p.nCol)
      .add(p.nRow)
      .add(p.swLon)
      .add(p.swLat)
      .add(p.inCol)
      .add(p.inRow)
      .add(p.lonRes)
      .add(p.latRes)
      .add(p.inLon0)
      .add(p.inLat0)
      .add(p.inputInterval)
      .add(p.startYear)
      .add(p.endYear)
      .add(p.startMonth)
      .add(p.endMonth)
      .add(p.timeStep)
      .add(p.spaceSteps)
      .add(p.weight)
      .add(p.nSlope)
      .add(p.nChannel)
      .add(p.areaThreshold)
      .add(p.initRunoff)
      .add(p.subSteps)
      .sum();
}

std::uint64_t riverListChecksum(const std::vector<int>& riverList) {
  Summer s;
  s.add(riverList.size());
  for (int river : riverList) s.add(river);
  return s.sum();
}

void requireSameCase(MPI_Comm comm, const Options& options, int planRanks, bool more) {
  requireSameAcross(comm, "The command line",
                    "was given other options than rank 0 (-C aside); every rank of the job must "
                    "be given the same",
                    optionsChecksum(options, planRanks, more));
}

void requireSameInputs(MPI_Comm comm, const RunParameters& params,
                       const std::vector<int>& riverList) {
  requireSameAcross(comm, "param.dat", kOtherValues, parametersChecksum(params));
  requireSameAcross(comm, "riverNumList.dat", kOtherValues, riverListChecksum(riverList));
  // One fixed order of rasters on every rank, since each check below is collective.
  for (const RasterName& raster :
       {kElevationRaster, kFlowDirRaster, kFlowAccRaster, kRiverNumRaster}) {
    std::uint64_t sum = 0;
    // A raster can still fail to read (a disk error): agreed on like any refusal.
    agreeAcross(comm, [&] { sum = rasterChecksum(raster, params.nRow, params.nCol); });
    requireSameAcross(comm, raster.path, kOtherValues, sum);
  }
}

}  // namespace kinflow
