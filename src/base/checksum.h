// The checksum the run's files and comparisons use.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kinflow {

// FNV-1a, 64 bits; `hash` continues an earlier call.
std::uint64_t fnv1a64(const void* bytes, std::size_t size,
                      std::uint64_t hash = 14695981039346656037ull);

}  // namespace kinflow
