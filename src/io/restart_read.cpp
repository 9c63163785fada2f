// Continuing from the state of the month before: the whole file read and
// checked against the case before anything in the store is changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/console.h"
#include "io/restart_state.h"
#include "model/calendar.h"

namespace kinflow {

namespace {

std::string monthText(long long year, int month) { return joined(year, "/", month); }

// A hundredth of single precision's largest value, as for runoff: a day's
// hourly discharges are summed in single precision.
const double kLargestStateDischarge =
    static_cast<double>(std::numeric_limits<float>::max()) / 100.0;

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
  if (header.scheme > (kNonlinearBit | kTrueCellExtentBit | kStructuresBit)) {
    std::fclose(file);
    why = joined("is corrupted: scheme code ", header.scheme,
                 " is none of 0 to 7 (linear or nonlinear, with or without --true-cell-extent, "
                 "with or without structures)");
    return false;
  }
  std::uint64_t expected = stateFileBytes(header);
  // The structures' section: its count first, then its records.
  if (expected != 0 && (header.scheme & kStructuresBit) != 0) {
    std::uint64_t count = 0;
    if (size < expected + sizeof count ||
        std::fseek(file, static_cast<long>(expected), SEEK_SET) != 0 ||
        std::fread(&count, sizeof count, 1, file) != 1 || count == 0 || count > (1u << 24) ||
        std::fseek(file, static_cast<long>(sizeof header), SEEK_SET) != 0) {
      std::fclose(file);
      why = joined("is corrupted: its structures' section is missing or holds no count of them");
      return false;
    }
    expected += sizeof count + count * kStructureRecordBytes;
  }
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
    refuse(name,
           joined("was written with spaceSteps ", h.spaceSteps, "; this case has ", e.spaceSteps));
  }
  if (h.routedCells != e.routedCells) {
    refuse(name,
           joined("has a river cell count of ", h.routedCells, "; this case has ", e.routedCells));
  }
  if ((h.scheme & kNonlinearBit) != (e.scheme & kNonlinearBit)) {
    refuse(name,
           joined("was written by the ", stateSchemeName(h.scheme), " scheme; this run uses the ",
                  stateSchemeName(e.scheme), " scheme: continue with --scheme ",
                  stateSchemeName(h.scheme), ", or start afresh without this state"));
  }
  // The width rule sets every reach's width, so its profiles too.
  if ((h.scheme & kTrueCellExtentBit) != (e.scheme & kTrueCellExtentBit)) {
    refuse(name,
           (h.scheme & kTrueCellExtentBit) != 0
               ? "was written with --true-cell-extent; this run uses the fixed cell extent of "
                 "926.6 m: continue with --true-cell-extent, or start afresh without this state"
               : "was written with the fixed cell extent of 926.6 m; this run uses "
                 "--true-cell-extent: continue without it, or start afresh without this state");
  }
  if (h.caseChecksum != e.caseChecksum) {
    refuse(name, "was written for other topography rasters or another river list");
  }
  if (h.year != lastYear || h.month != lastMonth) {
    refuse(name, joined("holds the end of ", monthText(h.year, h.month), ", not of ",
                        monthText(lastYear, lastMonth), " which the start month ",
                        monthText(year, month), " follows"));
  }

  // The structures' storage: a state goes on only with the structures it was written with.
  const bool stateHas = (h.scheme & kStructuresBit) != 0;
  if (stateHas != !structures_.empty()) {
    refuse(name, stateHas
                     ? "holds the storage of structures; this run has none: continue with the "
                       "--structures file it was written with, or start afresh without this state"
                     : "holds no structures' storage; this run has structures: continue without "
                       "--structures, or start afresh without this state");
  }
  std::vector<double> structureStorage;
  if (stateHas) {
    const unsigned char* section = bytes.data() + stateFileBytes(h);
    std::uint64_t count = 0;
    std::memcpy(&count, section, sizeof count);
    section += sizeof count;
    if (count != structures_.size()) {
      refuse(name, joined("holds the storage of ", count, " structures; this run has ",
                          structures_.size(),
                          ": continue with the structures it was written with, or start afresh"));
    }
    for (std::size_t i = 0; i < structures_.size(); ++i) {
      std::int32_t key[4];
      double storage = 0.0;
      std::memcpy(key, section, sizeof key);
      std::memcpy(&storage, section + sizeof key, sizeof storage);
      section += kStructureRecordBytes;
      const StructureKey& k = structures_[i];
      if (key[0] != k.id || key[1] != k.row || key[2] != k.col || key[3] != k.kind) {
        refuse(name,
               joined("holds structure ", key[0], " at row ", key[1], ", column ", key[2],
                      " where this run has structure ", k.id, " at row ", k.row, ", column ", k.col,
                      " (or another kind): continue with the structures it was written with, "
                      "or start afresh"));
      }
      const RegulatedStructure& s = store.regulation.structures[i];
      const double capacity = s.rule.kind == StructureKind::Lake ? INFINITY : s.rule.capacity;
      if (!std::isfinite(storage) || !(storage >= 0.0) || storage > capacity) {
        refuse(name, joined("is corrupted: structure ", k.id, " holds ", storage, " m3"));
      }
      structureStorage.push_back(storage);
    }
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
      // The scheme never makes a discharge negative or not finite, nor larger
      // than runoff the run accepts can carry (see largestCarriedRate), which
      // keeps every result within single precision. A cell of flow
      // accumulation 0 or less is never advanced and keeps its initial
      // profile, which is negative there.
      const bool advanced =
          store.accumulates(store.slotOf[static_cast<std::size_t>(r) * e.nCol + c]);
      for (int node = 0; node <= e.spaceSteps; ++node) {
        double q;
        std::memcpy(&q, profile + node * sizeof q, sizeof q);
        if (!std::isfinite(q) || (advanced && !(q >= 0.0))) {
          refuse(name, joined("is corrupted: the river cell at row ", r, ", column ", c,
                              " has discharge ", q, " at node ", node));
        }
        if (std::fabs(q) > kLargestStateDischarge) {
          refuse(name, joined("is corrupted: the river cell at row ", r, ", column ", c,
                              " has discharge ", q, " m3/s at node ", node, ", more than the ",
                              kLargestStateDischarge, " m3/s any result can hold"));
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
  const int lastDay = monthLength(static_cast<int>(lastYear), lastMonth, calendar_);
  for (auto& row : forcingGrid) {
    for (ROF& forcingCell : row) {
      std::memcpy(forcingCell.value[lastDay], at, kLastDayBytes);
      std::memcpy(forcingCell.value[0], at, kLastDayBytes);
      at += kLastDayBytes;
    }
  }
  for (std::size_t i = 0; i < structureStorage.size(); ++i) {
    store.regulation.structures[i].storage = structureStorage[i];
  }
  sayLine("Continuing from " + name);
  return true;
}

}  // namespace kinflow
