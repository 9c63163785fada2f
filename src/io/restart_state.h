// Warm starts. When ./restart exists, the state at the end of every month is
// saved there, and a run whose start month follows a saved month continues
// from it. What the next month needs is exactly: every routed cell's
// discharge profile and forcing cell, and every forcing cell's last day (the
// next month's day 0). Everything else is either fixed by the case or
// rewritten before it is read, so a continued run writes the bytes of an
// unbroken one.
#pragma once
#include <cstddef>
#include <vector>

#include "engine/reach_store.h"
#include "forcing/ROF.h"
#include "io/restart_format.h"
#include "model/calendar.h"
#include "model/scheme_kind.h"

namespace kinflow {

class RestartStates {
 public:
  // Inactive without ./restart. Stops the run when ./restart is there but is
  // not a writable directory.
  // `scheme` and `trueCellExtent` are the run's: a state written with others
  // is refused. `calendar`: the month lengths, which place a month's last day
  // of forcing.
  RestartStates(const ReachStore& store, int inRow, int inCol, const std::vector<int>& riverList,
                SchemeKind scheme = SchemeKind::Linear, bool trueCellExtent = false,
                CalendarKind calendar = CalendarKind::Model);

  // When ./restart holds the state of the month before (year, month), checks
  // all of it against the case, then puts it into the store and the forcing
  // grid and returns true. A state that does not fit stops the run before
  // anything is changed.
  bool continueBefore(int year, int month, ReachStore& store, ForcingGrid& forcingGrid) const;

  // The state at the end of (year, month), written to a temporary file that
  // is renamed once complete and on disk. A failure stops the run.
  void save(int year, int month, const ReachStore& store, const ForcingGrid& forcingGrid) const;

 private:
  std::size_t fileSize() const;
  // Per structure of the store's regulation: id, row, column, kind.
  struct StructureKey {
    std::int32_t id, row, col, kind;
  };

  std::vector<StructureKey> structures_;
  bool active_ = false;
  CalendarKind calendar_ = CalendarKind::Model;
  StateHeader expected_{};  // the case's own values; year, month and checksum unset
};

}  // namespace kinflow
