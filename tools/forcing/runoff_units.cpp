/*
 * Turns a units attribute into a runoff kind and a factor to mm/hr or mm by way of UDUNITS-2. The
 * constructor loads the unit database and parses four target units once. scaleOf parses the given
 * text, tries the targets in order and keeps the first one it converts to without an offset.
 * sameScale and describeScale compare and print the result, and the destructor frees the targets
 * before the system they belong to.
 */
#include "runoff_units.h"

#include <udunits2.h>

#include <cmath>

#include "base/console.h"

namespace kinflow {

struct RunoffUnits::Units {
  ut_system* system = nullptr;
  ut_unit* mmPerHour = nullptr;
  ut_unit* waterPerHour = nullptr;  // kg m-2 h-1, numerically mm/hr of water
  ut_unit* mm = nullptr;
  ut_unit* water = nullptr;  // kg m-2, numerically mm of water
};

RunoffUnits::RunoffUnits() : units_(new Units) {
  // Silences the library's own messages, so a failure shows only as a null result, reported here
  // in the program's words.
  ut_set_error_message_handler(ut_ignore);
  units_->system = ut_read_xml(nullptr);
  if (units_->system == nullptr) {
    delete units_;
    stopRun("kinflow-forcing: the UDUNITS-2 unit database cannot be read (set UDUNITS2_XML_PATH)");
  }
  units_->mmPerHour = ut_parse(units_->system, "mm/h", UT_ASCII);
  units_->waterPerHour = ut_parse(units_->system, "kg m-2 h-1", UT_ASCII);
  units_->mm = ut_parse(units_->system, "mm", UT_ASCII);
  units_->water = ut_parse(units_->system, "kg m-2", UT_ASCII);
}

RunoffUnits::~RunoffUnits() {
  ut_free(units_->mmPerHour);
  ut_free(units_->waterPerHour);
  ut_free(units_->mm);
  ut_free(units_->water);
  ut_free_system(units_->system);
  delete units_;
}

// The first target the unit converts to decides the kind and factor: "kg m-2 s-1" has no
// conversion to mm/h but converts to kg m-2 h-1, giving a rate with factor 3600, while "m" gives
// an amount with factor 1000.
bool RunoffUnits::scaleOf(const std::string& text, RunoffScale& scale, std::string& error) const {
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\0')) trimmed.pop_back();
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
  ut_unit* unit = ut_parse(units_->system, trimmed.c_str(), UT_UTF8);
  if (unit == nullptr) {
    error = "units \"" + text + "\" are not understood by UDUNITS-2";
    return false;
  }
  const struct {
    ut_unit* target;
    RunoffKind kind;
  } targets[] = {{units_->mmPerHour, RunoffKind::Rate},
                 {units_->waterPerHour, RunoffKind::Rate},
                 {units_->mm, RunoffKind::Amount},
                 {units_->water, RunoffKind::Amount}};
  bool found = false;
  for (const auto& t : targets) {
    if (!ut_are_convertible(unit, t.target)) continue;
    cv_converter* converter = ut_get_converter(unit, t.target);
    if (converter == nullptr) continue;
    // The factor is converted 1 minus converted 0, and a nonzero converted 0 marks a unit with an
    // offset, which is skipped rather than taken as a plain factor.
    const double zero = cv_convert_double(converter, 0.0);
    scale.toMillimetres = cv_convert_double(converter, 1.0) - zero;
    cv_free(converter);
    if (zero != 0.0) continue;  // an offset unit is no runoff
    scale.kind = t.kind;
    found = true;
    break;
  }
  ut_free(unit);
  if (!found) {
    error =
        "units \"" + text +
        "\" are neither a rate (convertible to mm/hr or kg m-2 s-1) nor an amount (mm or kg m-2)";
  }
  return found;
}

bool sameScale(const RunoffScale& a, const RunoffScale& b) {
  // The tolerance is relative to b: factors 3600 and 3600.000001 agree, while 1000 and 1 do not.
  return a.kind == b.kind &&
         std::fabs(a.toMillimetres - b.toMillimetres) <= 1e-9 * std::fabs(b.toMillimetres);
}

std::string describeScale(const RunoffScale& scale) {
  return joined(scale.kind == RunoffKind::Rate ? "a rate, 1 is " : "an amount, 1 is ",
                scale.toMillimetres, scale.kind == RunoffKind::Rate ? " mm/hr" : " mm");
}

}  // namespace kinflow
