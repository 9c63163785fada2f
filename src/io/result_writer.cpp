#include "io/result_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "cell/daily_statistics.h"
#include "cell/reach.h"

namespace {

std::string formatName(const char* format, int year, int month) {
  char name[96];
  std::snprintf(name, sizeof name, format, year, month);
  return name;
}

bool isTemporaryName(const std::string& entry) {
  const auto endsWith = [&entry](const std::string& tail) {
    return entry.size() > tail.size() + 1 &&
           entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0;
  };
  return entry[0] == '.' &&
         (endsWith("_dailyDischarge.bin.tmp") || endsWith("_maxDischargeInDay.bin.tmp") ||
          endsWith("_gauges.csv.tmp") || endsWith("_waterBalance.csv.tmp"));
}

// The month whose set is being written, if any: text outputs join it.
MonthResults* gOpenMonth = nullptr;

// A reach's daily values: the sweep's when it keeps them, else from the hours.
float meanOf(const ReachStore& store, std::uint32_t slot) {
  return store.dayMean.empty() ? dailyMean(store.hoursOf(slot)) : store.dayMean[slot];
}
float maxOf(const ReachStore& store, std::uint32_t slot) {
  return store.dayMax.empty() ? dailyMax(store.hoursOf(slot)) : store.dayMax[slot];
}

}  // namespace

std::string temporaryName(const std::string& name) {
  const std::string folder = "./output/";
  return folder + "." + name.substr(folder.size()) + ".tmp";
}

std::string dailyMeanName(int year, int month) {
  return formatName("./output/%4d%02d_dailyDischarge.bin", year, month);
}

std::string dailyMaxName(int year, int month) {
  return formatName("./output/%4d%02d_maxDischargeInDay.bin", year, month);
}

void requireOutputDirectory() {
  struct stat info;
  if (stat("./output", &info) != 0 || !S_ISDIR(info.st_mode) || access("./output", W_OK | X_OK) != 0) {
    stopRun("./output is not a writable directory: create it before the run");
  }
}

void removeLeftoverTemporaries() {
  DIR* folder = opendir("./output");
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (isTemporaryName(name)) unlink(("./output/" + name).c_str());
  }
  closedir(folder);
}

MonthResults::MonthResults(int year, int month, const ResultPlacement& placement)
    : year_(year),
      month_(month),
      placement_(placement),
      names_{dailyMeanName(year, month), dailyMaxName(year, month)},
      temporaries_{temporaryName(names_[0]), temporaryName(names_[1])} {
  open(0);
  open(1);
  gOpenMonth = this;
}

MonthResults::~MonthResults() {
  // Still open only when the month did not complete (a refusal is on its
  // way out): what it wrote is no result.
  discard();
  if (gOpenMonth == this) gOpenMonth = nullptr;
}

void MonthResults::addTextOutput(const std::string& name, const std::string& temporary,
                                 const std::string& what) {
  texts_.push_back({name, temporary, what});
}

void MonthResults::discard() {
  for (int i = 0; i < 2; ++i) {
    if (files_[i] != nullptr) std::fclose(files_[i]);
    files_[i] = nullptr;
    if (created_[i] && !renamed_[i]) unlink(temporaries_[i].c_str());
    if (renamed_[i]) unlink(names_[i].c_str());  // half a pair is no result
    created_[i] = renamed_[i] = false;
  }
  for (const TextOutput& text : texts_) unlink((text.renamed ? text.name : text.temporary).c_str());
  texts_.clear();
}

void MonthResults::open(int which) {
  attempted_[which] = true;
  // A result's name that is a folder could never be renamed onto.
  struct stat info;
  if (lstat(names_[which].c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    fail(which, "cannot be opened");
  }
  // A temporary file left by a killed run is replaced; whatever stands at
  // the name, a link is never followed.
  unlink(temporaries_[which].c_str());
  const int fd = ::open(temporaries_[which].c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) fail(which, "cannot be opened");
  created_[which] = true;
  files_[which] = fdopen(fd, "wb");
  if (files_[which] == nullptr) {
    const int why = errno;
    ::close(fd);
    errno = why;
    fail(which, "cannot be opened");
  }
}

void MonthResults::write(int which, const std::vector<float>& row) {
  if (std::fwrite(row.data(), sizeof(float), row.size(), files_[which]) != row.size()) {
    fail(which, "cannot be written");
  }
}

void MonthResults::refuseNonFinite(const ReachStore& store) const {
  bool any = false;
  for (std::uint32_t s = 0; s < store.advanced && !any; ++s) {
    any = !std::isfinite(meanOf(store, s)) || !std::isfinite(maxOf(store, s));
  }
  if (!any) return;
  // The first in grid-row order, as the layer would show it.
  for (int r = 0; r < store.nRow; ++r) {
    for (int c = 0; c < store.nCol; ++c) {
      const std::int32_t slot = store.slotOf[static_cast<std::size_t>(r) * store.nCol + c];
      if (slot < 0 || static_cast<std::uint32_t>(slot) >= store.advanced) continue;
      const float mean = meanOf(store, static_cast<std::uint32_t>(slot));
      const float largest = maxOf(store, static_cast<std::uint32_t>(slot));
      if (std::isfinite(mean) && std::isfinite(largest)) continue;
      const CellCentre centre = cellCentre(r, c, placement_.nRow, placement_.swLat,
                                           placement_.swLon, placement_.topoScale);
      stopRun(joined(year_, "/", month_, ", day ", day_,
                     ": the discharge of the river cell at row ", r, ", column ", c, " (lat ",
                     centre.latSec / 3600.0f, ", lon ", centre.lonSec / 3600.0f,
                     ") is not a finite number (daily mean ", mean, ", maximum ", largest,
                     "); the month's results are not written"));
    }
  }
}

void MonthResults::writeDay(const ReachStore& store) {
  ++day_;
  refuseNonFinite(store);
  mean_.resize(store.nCol);
  largest_.resize(store.nCol);
  for (int r = store.nRow - 1; r >= 0; --r) {  // south row first
    const std::int32_t* slots = &store.slotOf[static_cast<std::size_t>(r) * store.nCol];
    for (int c = 0; c < store.nCol; ++c) {
      const std::int32_t slot = slots[c];
      if (slot < 0 || static_cast<std::uint32_t>(slot) >= store.reported) {
        mean_[c] = largest_[c] = kMissingValue;
      } else if (static_cast<std::uint32_t>(slot) >= store.advanced) {
        mean_[c] = largest_[c] = 0.0f;  // selected, never advanced: a day of zero hours
      } else {
        mean_[c] = meanOf(store, static_cast<std::uint32_t>(slot));
        largest_[c] = maxOf(store, static_cast<std::uint32_t>(slot));
      }
    }
    write(0, mean_);
    write(1, largest_);
  }
}

void MonthResults::sayNames() {
  if (named_) return;
  named_ = true;
  for (int i = 0; i < 2; ++i) {
    if (attempted_[i]) sayLine(" " + names_[i]);
  }
}

void MonthResults::finish() {
  sayNames();
  for (int i = 0; i < 2; ++i) {
    std::FILE* f = files_[i];
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) fail(i, "cannot be written");
    files_[i] = nullptr;
    if (std::fclose(f) != 0) fail(i, "cannot be written");
  }
  finished_ = true;
}

void MonthResults::commit() {
  for (int i = 0; i < 2; ++i) {
    if (std::rename(temporaries_[i].c_str(), names_[i].c_str()) != 0) fail(i, "cannot be written");
    renamed_[i] = true;
  }
  for (TextOutput& text : texts_) {
    if (std::rename(text.temporary.c_str(), text.name.c_str()) != 0) {
      const std::string reason = std::strerror(errno);
      const std::string line = text.what + " " + text.name + " cannot be written: " + reason;
      discard();
      stopRun(line);
    }
    text.renamed = true;
  }
  texts_.clear();
  created_[0] = created_[1] = renamed_[0] = renamed_[1] = false;  // the month's result now
  finished_ = false;
  // Makes the renames durable; without it a crash may bring back the
  // previous files or none, never partial ones, so a failure is not fatal.
  const int folder = ::open("./output", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
}

void MonthResults::fail(int which, const char* what) {
  const std::string reason = std::strerror(errno);
  sayNames();
  discard();
  stopRun("Result file " + names_[which] + " " + what + ": " + reason);
}

void writeTextOutput(const std::string& name, const std::string& what,
                     const std::function<void(std::FILE*)>& write) {
  const std::string temporary = temporaryName(name);
  unlink(temporary.c_str());
  std::FILE* f = std::fopen(temporary.c_str(), "wx");  // O_EXCL: a link there is never followed
  bool ok = f != nullptr;
  if (ok) {
    write(f);
    ok = !std::ferror(f) && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    const int why = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok && why != 0) errno = why;
  }
  MonthResults* month = gOpenMonth != nullptr && gOpenMonth->takesTextOutputs() ? gOpenMonth : nullptr;
  if (ok && month != nullptr) {
    month->addTextOutput(name, temporary, what);
    return;
  }
  if (!ok || std::rename(temporary.c_str(), name.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    std::remove(temporary.c_str());
    stopRun(what + " " + name + " cannot be written: " + why);
  }
}
