#include "run/result_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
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

bool isTemporaryName(const std::string& entry) {
  const auto endsWith = [&entry](const std::string& tail) {
    return entry.size() > tail.size() + 1 &&
           entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0;
  };
  return entry[0] == '.' &&
         (endsWith("_dailyDischarge.bin.tmp") || endsWith("_maxDischargeInDay.bin.tmp") ||
          endsWith("_gauges.csv.tmp") || endsWith("_waterBalance.csv.tmp"));
}

// Both files of a month are written under temporary names and renamed only
// when both are complete and on disk, so that a kill, a crash or a full disk
// never leaves a partial file under a result's name. A failure removes what
// the month has written so far.
class MonthFiles {
 public:
  MonthFiles(const std::string& meanName, const std::string& maxName)
      : names_{meanName, maxName},
        temporaries_{temporaryName(meanName), temporaryName(maxName)} {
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
      if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) fail(i, "cannot be written");
      files_[i] = nullptr;
      if (std::fclose(f) != 0) fail(i, "cannot be written");
    }
    for (int i = 0; i < 2; ++i) {
      if (std::rename(temporaries_[i].c_str(), names_[i].c_str()) != 0) {
        fail(i, "cannot be written");
      }
      renamed_[i] = true;
    }
    // Makes the renames durable; without it a crash may bring back the
    // previous files or none, never partial ones, so a failure is not fatal.
    const int folder = ::open("./output", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fsync(folder);
      ::close(folder);
    }
  }

 private:
  void open(int which) {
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

  [[noreturn]] void fail(int which, const char* what) {
    const std::string reason = std::strerror(errno);
    for (int i = 0; i < 2; ++i) {
      if (files_[i] != nullptr) std::fclose(files_[i]);
      if (created_[i] && !renamed_[i]) unlink(temporaries_[i].c_str());
      if (renamed_[i]) unlink(names_[i].c_str());  // half a pair is no result
    }
    stopRun("Result file " + names_[which] + " " + what + ": " + reason);
  }

  std::string names_[2];
  std::string temporaries_[2];
  std::FILE* files_[2] = {nullptr, nullptr};
  bool created_[2] = {false, false};
  bool renamed_[2] = {false, false};
};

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

ResultWriter::ResultWriter(const CellGrid& cellGrid, const RiverSelection& selection) {
  const std::size_t nRow = cellGrid.size();
  const std::size_t nCol = nRow == 0 ? 0 : cellGrid[0].size();
  nCol_ = nCol;
  layerSize_ = nRow * nCol;
  for (std::size_t r = 0; r < nRow; ++r) {
    for (std::size_t c = 0; c < nCol; ++c) {
      const Cell& cell = cellGrid[r][c];
      if (selection.selects(cell)) reported_.emplace_back((nRow - 1 - r) * nCol + c, &cell);
    }
  }
}

void ResultWriter::refuseNonFinite(int year, int month) const {
  const std::size_t nRow = nCol_ == 0 ? 0 : layerSize_ / nCol_;
  for (int d = 0; d < dayMonth[month - 1]; ++d) {
    for (const auto& [position, cell] : reported_) {
      const float mean = cell->GetDailyFlow(d);
      const float largest = cell->GetHourlyFlowMax(d);
      if (std::isfinite(mean) && std::isfinite(largest)) continue;
      stopRun(joined(year, "/", month, ", day ", d + 1, ": the discharge of the river cell at row ",
                     nRow - 1 - position / nCol_, ", column ", position % nCol_, " (lat ",
                     cell->latSec / 3600.0f, ", lon ", cell->lonSec / 3600.0f,
                     ") is not a finite number (daily mean ", mean, ", maximum ", largest,
                     "); the month's results are not written"));
    }
  }
}

void ResultWriter::writeMonth(int year, int month) const {
  refuseNonFinite(year, month);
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
