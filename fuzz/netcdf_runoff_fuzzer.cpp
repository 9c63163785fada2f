// A NetCDF file of hourly runoff, as kinflow-forcing reads it: the file's
// bytes opened in memory, the variable "ro" and its coordinates checked, its
// hours placed on kinflow's calendar, and every value of up to 48 steps of
// its whole grid read. A damaged file must end in a refusal, never in a crash.
//
// Classic files only, unless KINFLOW_FUZZ_HDF5=1: the HDF5 library loops for
// ever on some damaged NetCDF-4 files within a minute or two of fuzzing (the
// tool bounds that in a child process, see BoundedWorker), and such a finding
// is the library's, not this reader's.
#include <netcdf.h>
#include <netcdf_mem.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "forcing_hours.h"
#include "fuzz_support.h"
#include "runoff_file.h"

using namespace kinflow;

// The HDF5 library leaks on some damaged files; those leaks are its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhdf5\nleak:libnetcdf\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory();
  static const bool hdf5 = [] {
    const char* asked = std::getenv("KINFLOW_FUZZ_HDF5");
    return asked != nullptr && std::string(asked) == "1";
  }();
  if (!hdf5 && (size < 3 || data[0] != 'C' || data[1] != 'D' || data[2] != 'F')) return 0;
  try {
    const RunoffFile file = scanRunoffBytes("a.nc", data, size, "ro");
    std::vector<std::string> notes;
    wholeMonths(placeHours({file}), file.path, notes);
    int ncid = -1, varid = -1;
    if (nc_open_mem("a.nc", NC_NOWRITE, size, const_cast<std::uint8_t*>(data), &ncid) != NC_NOERR)
      std::abort();
    if (nc_inq_varid(ncid, "ro", &varid) != NC_NOERR) std::abort();
    // The crop wraps around the seam when the grid allows, as a globe's does.
    Crop crop;
    crop.rows = std::min(file.lat.size, 64);
    crop.cols = std::min(file.lon.size, 64);
    crop.col0 = file.lon.size > 2 ? -1 : 0;
    std::vector<double> values, buffer;
    try {
      for (std::size_t t = 0; t < std::min<std::size_t>(file.stamps.size(), 48); ++t) {
        readRunoffCrop(ncid, varid, file, t, crop, values, buffer);
      }
    } catch (const Refusal& refusal) {
      fuzz_support::checkRefusal(refusal);
    }
    nc_close(ncid);
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
  }
  return 0;
}
