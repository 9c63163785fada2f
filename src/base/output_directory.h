// A folder a run writes into if it is there: ./restart, ./runRecords.
#pragma once

namespace kinflow {

enum class OutputDirectory { kAbsent, kWritable, kNotWritable };

// kAbsent only when nothing is there: a dangling link or a loop is there,
// not missing (lstat first), and is kNotWritable, as is anything that is not
// a directory the run can write into.
OutputDirectory outputDirectoryState(const char* path);

}  // namespace kinflow
