// The kinds a run's settings choose among, shared by the physics, the store,
// the formats and the options without any of them including another.
#pragma once

namespace kinflow {

// Which scheme a run advances its reaches with (--scheme).
enum class SchemeKind { Linear, Nonlinear };

}  // namespace kinflow
