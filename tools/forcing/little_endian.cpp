/*
 * Swaps the four bytes of each float in place on big-endian hosts; a little-endian host returns
 * unchanged.
 */
#include "little_endian.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kinflow {

void toLittleEndian(std::vector<float>& values) {
  // The first stored byte of 1 is 1 only on a little-endian host.
  const std::uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  if (first == 1) return;
  for (float& v : values) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::memcpy(&v, b, 4);
  }
}

}  // namespace kinflow
