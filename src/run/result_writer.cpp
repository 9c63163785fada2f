#include "run/result_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "forcing/ROF.h"
#include "base/console.h"

namespace {

std::string formatName(const char* format, int year, int month) {
  char name[96];
  std::snprintf(name, sizeof name, format, year, month);
  return name;
}

// Both files of a month: opened together, removed together on failure so
// that no incomplete month is left looking like a result.
class MonthFiles {
 public:
  MonthFiles(const std::string& meanName, const std::string& maxName)
      : names_{meanName, maxName} {
    sayLine(" " + names_[0]);
    open(0);
    sayLine(" " + names_[1]);
    open(1);
  }

  void writeLayer(int which, const std::vector<float>& layer) {
    if (std::fwrite(layer.data(), sizeof(float), layer.size(), files_[which]) != layer.size()) {
      fail(which, "cannot be written");
    }
  }

  void close() {
    for (int i = 0; i < 2; ++i) {
      std::FILE* f = files_[i];
      files_[i] = nullptr;
      if (std::fclose(f) != 0) fail(i, "cannot be written");
    }
  }

 private:
  void open(int which) {
    files_[which] = std::fopen(names_[which].c_str(), "wb");
    if (files_[which] == nullptr) fail(which, "cannot be opened");
    created_[which] = true;
  }

  [[noreturn]] void fail(int which, const char* what) {
    const std::string reason = std::strerror(errno);
    for (int i = 0; i < 2; ++i) {
      if (files_[i] != nullptr) std::fclose(files_[i]);
      if (created_[i]) std::remove(names_[i].c_str());
    }
    stopRun("Result file " + names_[which] + " " + what + ": " + reason);
  }

  std::string names_[2];
  std::FILE* files_[2] = {nullptr, nullptr};
  bool created_[2] = {false, false};
};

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

ResultWriter::ResultWriter(const CellGrid& cellGrid, const RiverSelection& selection) {
  const std::size_t nRow = cellGrid.size();
  const std::size_t nCol = nRow == 0 ? 0 : cellGrid[0].size();
  layerSize_ = nRow * nCol;
  for (std::size_t r = 0; r < nRow; ++r) {
    for (std::size_t c = 0; c < nCol; ++c) {
      const Cell& cell = cellGrid[r][c];
      if (selection.selects(cell)) reported_.emplace_back((nRow - 1 - r) * nCol + c, &cell);
    }
  }
}

void ResultWriter::writeMonth(int year, int month) const {
  MonthFiles files(dailyMeanName(year, month), dailyMaxName(year, month));
  std::vector<float> mean(layerSize_, kMissingValue);
  std::vector<float> largest(layerSize_, kMissingValue);
  for (int d = 0; d < dayMonth[month - 1]; ++d) {
    for (const auto& [position, cell] : reported_) {
      mean[position] = cell->GetDailyFlow(d);
      largest[position] = cell->GetHourlyFlowMax(d);
    }
    files.writeLayer(0, mean);
    files.writeLayer(1, largest);
  }
  files.close();
}
