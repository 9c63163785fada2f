// ./topoData/riverNumList.dat: the rivers a run simulates and reports.
#pragma once
#include <string>
#include <vector>

namespace kinflow {

// One record of six integers and two numbers per line, the first a river
// number; blank lines hold no record. Prints the count.
std::vector<int> readRiverList();
// The same, silently, for the companion tools; `path` is the list of a case
// elsewhere (its lines still name riverNumList.dat).
std::vector<int> loadRiverList(const std::string& path = "./topoData/riverNumList.dat");

// The rivers a run simulates and reports.
class RiverSelection {
 public:
  explicit RiverSelection(std::vector<int> riverList);
  bool selects(int riverNum) const;

 private:
  std::vector<int> rivers_;  // sorted, unique
};

}  // namespace kinflow
