// The map's axes labelled as a map reader expects: degrees with a
// hemisphere letter (12.5°W, 3°S) instead of signed numbers.
#pragma once
#include <string>

namespace kinflow {

// "1.5°W", "0°", "12°E": `positive` and `negative` are the hemisphere letters.
std::string degreeLabel(double value, char positive, char negative);

// A gnuplot tic list, ("label" value, ...), at a round step giving about
// four to eight labels over [lo, hi].
std::string degreeTics(double lo, double hi, char positive, char negative);

}  // namespace kinflow
