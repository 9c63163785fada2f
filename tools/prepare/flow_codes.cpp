/*
 * Maps scheme names to FlowCodes and back to a description through one table, and converts a
 * product's raw direction value into kinflow's code.
 */
#include "flow_codes.h"

#include <cmath>

namespace kinflow {

namespace {

// Each scheme once: its name on the command line and its codes for messages.
struct Scheme {
  FlowCodes codes;
  const char* name;
  const char* description;
};
constexpr Scheme kSchemes[] = {
    {FlowCodes::Esri, "esri",
     "esri codes 1, 2, 4, 8, 16, 32, 64, 128, 0 (outlet), negative, 247 or 255 (sink)"},
    {FlowCodes::Taudem, "taudem", "taudem codes 1 to 8, 0 (no outflow)"},
    {FlowCodes::Kinflow, "kinflow", "kinflow codes 1 to 8, 0 (no outflow)"},
};

}  // namespace

bool parseFlowCodes(const std::string& name, FlowCodes& codes) {
  for (const Scheme& s : kSchemes) {
    if (name == s.name) {
      codes = s.codes;
      return true;
    }
  }
  return false;
}

const char* describeFlowCodes(FlowCodes codes) {
  for (const Scheme& s : kSchemes) {
    if (s.codes == codes) return s.description;
  }
  // An enum value absent from the table gives an empty description.
  return "";
}

int recodeFlowDirection(FlowCodes codes, double value) {
  // Rejects NaN, infinities, magnitudes of 1e9 or more and fractions before the cast to long: 2.5
  // gives -1, 64.0 goes on.
  if (!(std::fabs(value) < 1e9) || value != std::floor(value)) return -1;
  const long v = static_cast<long>(value);
  switch (codes) {
    case FlowCodes::Esri:
      switch (v) {
        case 64:
          return 1;
        case 128:
          return 2;
        case 1:
          return 3;
        case 2:
          return 4;
        case 4:
          return 5;
        case 8:
          return 6;
        case 16:
          return 7;
        case 32:
          return 8;
        case 0:
        case 247:
        case 255:
          return 0;
        default:
          // Other negative values count as no outflow; other positive ones, such as 3, are not
          // esri codes.
          return v < 0 ? 0 : -1;
      }
    case FlowCodes::Taudem: {
      // Counter-clockwise from east to clockwise from north.
      static constexpr int kFromTaudem[9] = {0, 3, 2, 1, 8, 7, 6, 5, 4};
      return v >= 0 && v <= 8 ? kFromTaudem[v] : -1;
    }
    case FlowCodes::Kinflow:
      return v >= 0 && v <= 8 ? static_cast<int>(v) : -1;
  }
  return -1;
}

}  // namespace kinflow
