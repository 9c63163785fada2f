// The header of a classic NetCDF file (CDF-1, CDF-2 and CDF-5) read on its
// own, to learn how long the file must be. The NetCDF library reads past the
// end of a cut file as if it held zeros (or fill values), so a file cut short
// must be caught before its values are used.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kinflow {

enum class ClassicHeader {
  kRead,      // `dataEnd` holds the end of the last value the header declares
  kNeedMore,  // the header runs past the bytes given
  kNotClassic,
  kMalformed,
};

// Reads the header at the start of `bytes`. `dataEnd` is the offset just past
// the header and the last byte of every variable's data (of the last record for record
// variables); padding after it is not counted, so a file at least that long
// holds every value. A declared size beyond 2^64 gives UINT64_MAX.
ClassicHeader readClassicHeader(const unsigned char* bytes, std::size_t size,
                                std::uint64_t& dataEnd);

}  // namespace kinflow
