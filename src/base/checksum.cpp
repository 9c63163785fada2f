#include "base/checksum.h"

namespace kinflow {

std::uint64_t fnv1a64(const void* bytes, std::size_t size, std::uint64_t hash) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= b[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace kinflow
