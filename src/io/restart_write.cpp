// Saving the state at a month's end under a temporary name, renamed once
// complete and on disk.
#include <cstring>

#include "base/console.h"
#include "base/safe_files.h"
#include "io/restart_state.h"
#include "model/calendar.h"

namespace kinflow {

void RestartStates::save(int year, int month, const ReachStore& store,
                         const ForcingGrid& forcingGrid) const {
  if (!active_) return;
  std::vector<unsigned char> bytes(fileSize());
  StateHeader h = expected_;
  h.year = year;
  h.month = month;
  h.stateChecksum = 0;
  std::memcpy(bytes.data(), &h, sizeof h);
  unsigned char* at = bytes.data() + sizeof h;
  const std::size_t profileBytes = cellRecordBytes(h.spaceSteps) - 2 * sizeof(std::int32_t);
  for (const std::int32_t slot : store.slotOf) {
    if (slot < 0) continue;
    const ROF* forcing = store.reaches[slot].forcing;
    const std::int32_t where[2] = {forcing ? forcing->row : -1, forcing ? forcing->col : -1};
    std::memcpy(at, where, sizeof where);
    std::memcpy(at + sizeof where, store.profileOf(slot), profileBytes);
    at += sizeof where + profileBytes;
  }
  const int lastDay = monthLength(year, month, calendar_);
  for (const auto& row : forcingGrid) {
    for (const ROF& forcingCell : row) {
      std::memcpy(at, forcingCell.value[lastDay], kLastDayBytes);
      at += kLastDayBytes;
    }
  }
  if (!structures_.empty()) {
    const std::uint64_t count = structures_.size();
    std::memcpy(at, &count, sizeof count);
    at += sizeof count;
    for (std::size_t i = 0; i < structures_.size(); ++i) {
      const StructureKey& k = structures_[i];
      const std::int32_t key[4] = {k.id, k.row, k.col, k.kind};
      std::memcpy(at, key, sizeof key);
      std::memcpy(at + sizeof key, &store.regulation.structures[i].storage, sizeof(double));
      at += kStructureRecordBytes;
    }
  }
  h.stateChecksum = stateChecksum(bytes);
  std::memcpy(bytes.data() + offsetof(StateHeader, stateChecksum), &h.stateChecksum,
              sizeof h.stateChecksum);

  // Written aside and renamed only when complete and on disk: a crash or a
  // full disk leaves the old state or none, never a partial one under the name.
  const std::string name = restartStateName(year, month);
  OutputSet set;
  set.addWhole(name, bytes.data(), bytes.size(), "Restart state");
  set.commit();
  sayLine("Restart state written: " + name);
}

}  // namespace kinflow
