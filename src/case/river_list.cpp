#include "case/river_list.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "base/console.h"
#include "base/input_file.h"
#include "base/text_tokens.h"

namespace kinflow {

namespace {

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

}  // namespace

std::vector<int> loadRiverList(const std::string& path) {
  const InputFile file = inspectInputFile(path);
  if (file.kind == InputFile::kNotRegular) stopRun(notRegularLine("riverNumList.dat"));
  std::ifstream in;
  if (file.regular()) in.open(path);
  if (!in.is_open()) stopRun("riverNumList.dat cannot open.");
  std::vector<int> riverList;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    if (isBlank(line)) continue;
    std::istringstream record(line);
    int values[6];
    double reals[2];
    bool ok = true;
    for (int& v : values) ok = ok && readInt(record, v);
    for (double& v : reals) ok = ok && readDouble(record, v);
    std::string extra;
    if (!ok || (record >> extra)) {
      stopRun(joined("riverNumList.dat: line ", lineNumber,
                     " does not hold six integers and two numbers"));
    }
    // Only cells with a positive river number are prepared for routing.
    if (values[0] <= 0) {
      stopRun(joined("riverNumList.dat: line ", lineNumber, ": river number ", values[0],
                     " must be greater than 0"));
    }
    riverList.push_back(values[0]);
  }
  // With no river every result would be -9999.
  if (riverList.empty()) stopRun("riverNumList.dat: holds no record");
  return riverList;
}

std::vector<int> readRiverList() {
  const std::vector<int> riverList = loadRiverList();
  sayLine(joined("Number of rivers for simulation : ", riverList.size()));
  sayLine("");
  return riverList;
}

RiverSelection::RiverSelection(std::vector<int> riverList) : rivers_(std::move(riverList)) {
  std::sort(rivers_.begin(), rivers_.end());
  rivers_.erase(std::unique(rivers_.begin(), rivers_.end()), rivers_.end());
}

bool RiverSelection::selects(int riverNum) const {
  return std::binary_search(rivers_.begin(), rivers_.end(), riverNum);
}

}  // namespace kinflow
