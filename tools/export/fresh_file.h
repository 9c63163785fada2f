// An output file written under a temporary name of its own, created afresh
// (never through a link, never over another file) beside the final name, and
// renamed over it only when complete; dropped when it is not.
#pragma once
#include <string>

class FreshFile {
 public:
  // Creates the temporary file; false with the line in `error` (naming the
  // temporary path and the system's reason) when it cannot.
  bool create(const std::string& path, std::string& error);
  ~FreshFile();
  FreshFile() = default;
  FreshFile(const FreshFile&) = delete;
  FreshFile& operator=(const FreshFile&) = delete;

  // Appends bytes; false with `error` set on a failed write.
  bool write(const void* data, std::size_t size, std::string& error);
  // Closes the temporary file without renaming it, for another writer (a
  // child process) that fills it by name.
  bool close(std::string& error);
  // Closes and renames it to the final name.
  bool commit(std::string& error);

  const std::string& tempPath() const { return temp_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_, temp_;
  int fd_ = -1;
  bool committed_ = false;
};
