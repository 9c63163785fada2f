// What an input file is, asked of the file system before it is opened:
// opening a FIFO blocks until a writer comes, and a directory opens but
// reads as empty, so every reader looks first.
#pragma once
#include <cstdint>
#include <string>

namespace kinflow {

struct InputFile {
  enum Kind {
    kMissing,     // absent, or stat or read permission refused: "cannot open"
    kNotRegular,  // a directory, FIFO, device or socket
    kRegular,
  };
  Kind kind = kMissing;
  std::uint64_t size = 0;  // bytes, for a regular file
  int error = 0;           // the errno of a kMissing file, when known

  bool regular() const { return kind == kRegular; }
};

// Follows symbolic links, as opening the file would.
InputFile inspectInputFile(const std::string& path);

// The line for a file that is there but not a regular file.
std::string notRegularLine(const std::string& name);

}  // namespace kinflow
