// Every rank of a job reads the case for itself (from one shared folder, or
// from a copy of its own). Ranks that read different inputs would compute
// each from its own, and rank 0 would write a mixture as if it were one
// run's; so what each rank read is compared across the ranks, as a 64-bit
// checksum each, before anything is computed from it.
#pragma once
#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "case/run_parameters.h"
#include "run/options.h"

namespace kinflow {

// Stops every rank alike unless every rank of comm holds the same checksum:
// "<what>: rank 1 <differs>" (or "ranks 1 and 2"), naming each rank whose
// checksum is not rank 0's. Collective.
void requireSameAcross(MPI_Comm comm, const std::string& what, const std::string& differs,
                       std::uint64_t checksum);

inline constexpr const char* kOtherValues =
    "read other values than rank 0; every rank of the job must read the same case";

// The run's choices from the command line, the case directory (-C) aside,
// and whether the program goes on past --help or --version.
std::uint64_t optionsChecksum(const Options& options, int planRanks, bool more);

// param.dat's values as the run uses them.
std::uint64_t parametersChecksum(const RunParameters& params);

// The river list as read, in its order.
std::uint64_t riverListChecksum(const std::vector<int>& riverList);

// Before the first month: the options, param.dat, the river list and the
// four topography rasters of every rank against rank 0's.
void requireSameCase(MPI_Comm comm, const Options& options, int planRanks, bool more);
void requireSameInputs(MPI_Comm comm, const RunParameters& params,
                       const std::vector<int>& riverList);

}  // namespace kinflow
