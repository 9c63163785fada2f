// Saving the state at a month's end under a temporary name, renamed once
// complete and on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "io/restart_state.h"
#include "model/calendar.h"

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
  h.stateChecksum = stateChecksum(bytes);
  std::memcpy(bytes.data() + offsetof(StateHeader, stateChecksum), &h.stateChecksum,
              sizeof h.stateChecksum);

  // Written aside and renamed only when complete and on disk: a crash or a
  // full disk leaves the old state or none, never a partial one under the name.
  const std::string name = restartStateName(year, month);
  char temporary[64];
  std::snprintf(temporary, sizeof temporary, "./restart/.%04d%02d_state.bin.tmp", year, month);
  int failure = 0;
  const auto failed = [&failure] { failure = errno != 0 ? errno : EIO; };
  errno = 0;
  // Created afresh: a file left by a killed run is replaced, and whatever
  // stands at the name, a link is never followed.
  std::FILE* file = nullptr;
  if (unlink(temporary) != 0 && errno != ENOENT) {
    failed();
  } else {
    errno = 0;  // not the unlink's ENOENT, should a later call fail without setting it
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      failed();
    } else if ((file = fdopen(fd, "wb")) == nullptr) {
      failed();
      close(fd);
      unlink(temporary);
    }
  }
  if (file != nullptr) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
      failed();
    }
    if (std::fclose(file) != 0 && failure == 0) failed();
    if (failure == 0 && std::rename(temporary, name.c_str()) != 0) failed();
  }
  if (failure != 0) {
    if (file != nullptr) std::remove(temporary);
    stopRun("Restart state " + name + " cannot be written: " + std::strerror(failure));
  }
  // Makes the rename itself durable. Without it a crash may bring back the
  // old name or none, both of which are safe, so a failure here is not fatal.
  const int directory = open("./restart", O_RDONLY | O_DIRECTORY);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  sayLine("Restart state written: " + name);
}
