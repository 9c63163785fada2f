// kinflow's forcing files hold little-endian floats on every host.
#pragma once

#include <vector>

namespace kinflow {

// Puts the values in little-endian byte order (nothing to do on a little-endian host).
void toLittleEndian(std::vector<float>& values);

}  // namespace kinflow
