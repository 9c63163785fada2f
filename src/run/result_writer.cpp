#include "run/result_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/console.h"
#include "cell/daily_statistics.h"

namespace {

std::string formatName(const char* format, int year, int month) {
  char name[96];
  std::snprintf(name, sizeof name, format, year, month);
  return name;
}

}  // namespace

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

MonthResults::MonthResults(int year, int month)
    : names_{dailyMeanName(year, month), dailyMaxName(year, month)} {
  open(0);
  open(1);
}

MonthResults::~MonthResults() {
  // Left open only when the month did not complete (a refusal is on its way
  // out): its files are no result.
  for (int i = 0; i < 2; ++i) {
    if (files_[i] != nullptr) {
      std::fclose(files_[i]);
      if (created_[i]) std::remove(names_[i].c_str());
    }
  }
}

void MonthResults::open(int which) {
  attempted_[which] = true;
  files_[which] = std::fopen(names_[which].c_str(), "wb");
  if (files_[which] == nullptr) fail(which, "cannot be opened");
  created_[which] = true;
}

void MonthResults::write(int which, const std::vector<float>& row) {
  if (std::fwrite(row.data(), sizeof(float), row.size(), files_[which]) != row.size()) {
    fail(which, "cannot be written");
  }
}

void MonthResults::writeDay(const ReachStore& store) {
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
        const float* hours = store.hoursOf(slot);
        mean_[c] = dailyMean(hours);
        largest_[c] = dailyMax(hours);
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
    files_[i] = nullptr;
    if (std::fclose(f) != 0) {
      files_[i] = nullptr;
      fail(i, "cannot be written");
    }
  }
}

void MonthResults::fail(int which, const char* what) {
  const std::string reason = std::strerror(errno);
  sayNames();
  for (int i = 0; i < 2; ++i) {
    if (files_[i] != nullptr) std::fclose(files_[i]);
    files_[i] = nullptr;
    if (created_[i]) std::remove(names_[i].c_str());
  }
  stopRun("Result file " + names_[which] + " " + what + ": " + reason);
}
