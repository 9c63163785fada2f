// D8 codes of hydrography products, recoded to kinflow's: 1 north,
// clockwise, to 8 north-west; 0 no outflow.
#pragma once

#include <string>

namespace kinflow {

enum class FlowCodes { Esri, Taudem, Kinflow };

// "esri", "taudem" or "kinflow"; false for any other name.
bool parseFlowCodes(const std::string& name, FlowCodes& codes);

// The codes a scheme has, for messages.
const char* describeFlowCodes(FlowCodes codes);

// kinflow's code for a product's value, or -1 when the value is not a code
// of the scheme.
// - esri: 1 east, 2 south-east, 4 south, 8 south-west, 16 west, 32 north-west,
//   64 north, 128 north-east; 0 an outlet; negative, 247 and 255 a sink or no
//   data: all three have no outflow.
// - taudem: 1 to 8 counter-clockwise from east; 0 no outflow.
// - kinflow: 0 to 8 as they are.
int recodeFlowDirection(FlowCodes codes, double value);

}  // namespace kinflow
