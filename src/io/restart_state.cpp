#include "io/restart_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "io/raster_file.h"

namespace {

constexpr std::size_t kLastDayBytes = 24 * sizeof(float);

std::size_t cellRecordBytes(std::int32_t spaceSteps) {
  return 2 * sizeof(std::int32_t) + (static_cast<std::size_t>(spaceSteps) + 1) * sizeof(double);
}

// Bytes of a file with this header; 0 when no state could have it, so that a
// damaged size field cannot make the reader allocate or read absurd amounts.
std::uint64_t bytesFor(const StateHeader& h) {
  if (h.inRow < 0 || h.inCol < 0 || h.spaceSteps < 1) return 0;
  std::uint64_t cells, forcing, total;
  const std::uint64_t forcingCells = static_cast<std::uint64_t>(h.inRow) * h.inCol;
  if (__builtin_mul_overflow(h.routedCells, cellRecordBytes(h.spaceSteps), &cells) ||
      __builtin_mul_overflow(forcingCells, kLastDayBytes, &forcing) ||
      __builtin_add_overflow(cells, forcing, &total) ||
      __builtin_add_overflow(total, sizeof(StateHeader), &total)) {
    return 0;
  }
  return total;
}

// The checksum of the whole file with its own field taken as zero.
std::uint64_t stateChecksum(const std::vector<unsigned char>& bytes) {
  constexpr std::size_t field = offsetof(StateHeader, stateChecksum);
  constexpr std::uint64_t zero = 0;
  std::uint64_t hash = fnv1a64(bytes.data(), field);
  hash = fnv1a64(&zero, sizeof zero, hash);
  return fnv1a64(bytes.data() + field + sizeof zero, bytes.size() - field - sizeof zero, hash);
}

std::string monthText(long long year, int month) { return joined(year, "/", month); }

// The whole file, or the reason it cannot be had.
bool readWhole(const std::string& name, std::vector<unsigned char>& bytes, std::string& why) {
  // Opened without waiting, so that a FIFO in the state's place is refused
  // rather than waited on; only a regular file is read.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = joined("cannot be opened: ", std::strerror(errno));
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    why = "is not a regular file";
    return false;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    why = joined("cannot be opened: ", std::strerror(errno));
    close(fd);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  StateHeader header{};
  if (size < sizeof header) {
    std::fclose(file);
    why = joined("is truncated: ", size, " bytes, shorter than the ", sizeof header,
                 "-byte header of a state");
    return false;
  }
  if (std::fread(&header, sizeof header, 1, file) != 1) {
    why = joined("cannot be read: ", std::strerror(errno));
    std::fclose(file);
    return false;
  }
  if (std::memcmp(header.magic, kStateMagic, sizeof header.magic) != 0) {
    std::fclose(file);
    why = "is not a kinflow state (it does not start with the magic word KFSTATE)";
    return false;
  }
  if (header.version != kStateVersion) {
    std::fclose(file);
    why = joined("has state format version ", header.version, "; this kinflow reads version ",
                 kStateVersion);
    return false;
  }
  const std::uint64_t expected = bytesFor(header);
  if (expected == 0) {
    std::fclose(file);
    why = "is corrupted: its header describes no possible state";
    return false;
  }
  if (size != expected) {
    std::fclose(file);
    why = joined(size < expected ? "is truncated" : "is corrupted", ": expected ", expected,
                 " bytes, found ", size);
    return false;
  }
  bytes.resize(size);
  std::memcpy(bytes.data(), &header, sizeof header);
  const std::size_t rest = size - sizeof header;
  if (std::fread(bytes.data() + sizeof header, 1, rest, file) != rest) {
    why = joined("cannot be read: ", std::ferror(file) ? std::strerror(errno) : "file shrank");
    std::fclose(file);
    return false;
  }
  std::fclose(file);
  return true;
}

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  stopRun(name + ": " + why);
}

}  // namespace

std::uint64_t fnv1a64(const void* bytes, std::size_t size, std::uint64_t hash) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= b[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

std::uint64_t caseChecksum(int nRow, int nCol, const std::vector<int>& riverList) {
  static_assert(sizeof(float) == 4 && sizeof(int) == 4, "raster values are 4 bytes");
  std::uint64_t hash = fnv1a64(nullptr, 0);
  std::vector<std::uint32_t> row;
  // The values as the rasters hold them: file after file, south row first.
  for (const RasterName& name : {kElevationRaster, kFlowDirRaster, kFlowAccRaster, kRiverNumRaster}) {
    Raster raster(name, nRow, nCol);
    for (int r = 0; r < nRow; ++r) {
      raster.readRow(row);
      hash = fnv1a64(row.data(), row.size() * 4, hash);
    }
  }
  // The selection, not the list's order or repetitions, is what the run uses.
  std::vector<std::int32_t> rivers(riverList.begin(), riverList.end());
  std::sort(rivers.begin(), rivers.end());
  rivers.erase(std::unique(rivers.begin(), rivers.end()), rivers.end());
  return fnv1a64(rivers.data(), rivers.size() * sizeof(std::int32_t), hash);
}

std::string restartStateName(long long year, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "./restart/%04lld%02d_state.bin", year, month);
  return name;
}

RestartStates::RestartStates(const ReachStore& store, int inRow, int inCol,
                             const std::vector<int>& riverList) {
  struct stat info;
  if (stat("./restart", &info) != 0 && errno == ENOENT) return;
  // Checked now rather than after the first month has been computed.
  if (stat("./restart", &info) != 0 || !S_ISDIR(info.st_mode) ||
      access("./restart", W_OK | X_OK) != 0) {
    stopRun("./restart is not a writable directory: make it one, or remove it to run without "
            "warm starts");
  }
  active_ = true;
  std::memcpy(expected_.magic, kStateMagic, sizeof kStateMagic);
  expected_.version = kStateVersion;
  expected_.nRow = store.nRow;
  expected_.nCol = store.nCol;
  expected_.inRow = inRow;
  expected_.inCol = inCol;
  expected_.spaceSteps = store.spaceSteps;
  expected_.routedCells = store.routed;
  expected_.caseChecksum = caseChecksum(store.nRow, store.nCol, riverList);
}

std::size_t RestartStates::fileSize() const {
  return static_cast<std::size_t>(bytesFor(expected_));
}

bool RestartStates::continueBefore(int year, int month, ReachStore& store,
                                   ForcingGrid& forcingGrid) const {
  if (!active_) return false;
  // 64 bits: the year before the smallest int year is no overflow, just a
  // name that no state has.
  const long long lastYear = month == 1 ? year - 1LL : year;
  const int lastMonth = month == 1 ? 12 : month - 1;
  const std::string name = restartStateName(lastYear, lastMonth);
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      sayLine("Starting from the initial state: there is no " + name);
      return false;
    }
  } else if (S_ISLNK(info.st_mode) && stat(name.c_str(), &info) != 0 && errno == ENOENT) {
    // A link whose target is gone is a lost state, not a missing one.
    refuse(name, "is a symbolic link to a file that does not exist");
  }

  std::vector<unsigned char> bytes;
  std::string why;
  if (!readWhole(name, bytes, why)) refuse(name, why);
  StateHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (stateChecksum(bytes) != h.stateChecksum) {
    refuse(name, "is corrupted: its contents do not match its checksum");
  }
  const StateHeader& e = expected_;
  if (h.nRow != e.nRow || h.nCol != e.nCol || h.inRow != e.inRow || h.inCol != e.inCol) {
    refuse(name, joined("was written for a ", h.nRow, " x ", h.nCol, " grid with a ", h.inRow,
                        " x ", h.inCol, " forcing grid; this case has ", e.nRow, " x ", e.nCol,
                        " and ", e.inRow, " x ", e.inCol));
  }
  if (h.spaceSteps != e.spaceSteps) {
    refuse(name, joined("was written with spaceSteps ", h.spaceSteps, "; this case has ",
                        e.spaceSteps));
  }
  if (h.routedCells != e.routedCells) {
    refuse(name, joined("has a river cell count of ", h.routedCells, "; this case has ",
                        e.routedCells));
  }
  if (h.caseChecksum != e.caseChecksum) {
    refuse(name, "was written for other topography rasters or another river list");
  }
  if (h.year != lastYear || h.month != lastMonth) {
    refuse(name, joined("holds the end of ", monthText(h.year, h.month), ", not of ",
                        monthText(lastYear, lastMonth), " which the start month ",
                        monthText(year, month), " follows"));
  }

  // Every check passes before the grids are touched: a refusal changes nothing.
  const std::size_t record = cellRecordBytes(e.spaceSteps);
  const unsigned char* at = bytes.data() + sizeof h;
  for (int r = 0; r < e.nRow; ++r) {
    for (int c = 0; c < e.nCol; ++c) {
      if (store.slotOf[static_cast<std::size_t>(r) * e.nCol + c] < 0) continue;
      std::int32_t where[2];
      std::memcpy(where, at, sizeof where);
      const unsigned char* profile = at + sizeof where;
      at += record;
      if (where[0] < 0 || where[0] >= e.inRow || where[1] < 0 || where[1] >= e.inCol) {
        refuse(name, joined("is corrupted: the river cell at row ", r, ", column ", c,
                            " has no forcing cell"));
      }
      // The scheme never makes a discharge negative or not finite. A cell of
      // flow accumulation 0 or less is never advanced and keeps its initial
      // profile, which is negative there.
      const bool advanced = store.accumulates(store.slotOf[static_cast<std::size_t>(r) * e.nCol + c]);
      for (int node = 0; node <= e.spaceSteps; ++node) {
        double q;
        std::memcpy(&q, profile + node * sizeof q, sizeof q);
        if (!std::isfinite(q) || (advanced && !(q >= 0.0))) {
          refuse(name, joined("is corrupted: the river cell at row ", r, ", column ", c,
                              " has discharge ", q, " at node ", node));
        }
      }
    }
  }

  at = bytes.data() + sizeof h;
  const std::size_t profileBytes = record - 2 * sizeof(std::int32_t);
  // Records run in grid-row order, the store's slots in level order.
  for (const std::int32_t slot : store.slotOf) {
    if (slot < 0) continue;
    std::int32_t where[2];
    std::memcpy(where, at, sizeof where);
    store.reaches[slot].forcing = &forcingGrid[where[0]][where[1]];
    std::memcpy(store.profileOf(slot), at + sizeof where, profileBytes);
    at += record;
  }
  // The month's reader copies the previous month's last day into day 0.
  const int lastDay = dayMonth[lastMonth - 1];
  for (auto& row : forcingGrid) {
    for (ROF& forcingCell : row) {
      std::memcpy(forcingCell.value[lastDay], at, kLastDayBytes);
      std::memcpy(forcingCell.value[0], at, kLastDayBytes);
      at += kLastDayBytes;
    }
  }
  sayLine("Continuing from " + name);
  return true;
}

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
  const int lastDay = dayMonth[month - 1];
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
