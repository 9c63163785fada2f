// The machine's memory, for refusing before allocation what could never fit:
// with overcommit an allocation far beyond it may succeed and the run is then
// killed while it fills the pages.
#pragma once

namespace kinflow {

// Bytes of physical memory; infinity when the system does not say.
double physicalMemoryBytes();

}  // namespace kinflow
