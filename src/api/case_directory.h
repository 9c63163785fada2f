// A case's files are named relative to its directory (./param.dat,
// ./output/...), so each call into a run enters the case's directory and
// gives the caller's back when it returns, whatever the caller did between
// calls.
#pragma once
#include <string>

namespace kinflow {

class CaseDirectory {
 public:
  // Enters `directory`; stops the run with one line when it cannot.
  explicit CaseDirectory(const std::string& directory);
  ~CaseDirectory();
  CaseDirectory(const CaseDirectory&) = delete;
  CaseDirectory& operator=(const CaseDirectory&) = delete;

 private:
  int callers_;  // descriptor of the caller's directory
};

// The absolute, resolved name of a directory; stops the run with one line
// when it is not one.
std::string resolvedDirectory(const std::string& directory);

}  // namespace kinflow
