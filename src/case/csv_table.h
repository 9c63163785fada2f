// A CSV file whose first line names its columns: the structures and point
// flows files are read so, each field found by its column's name.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/csv_records.h"

namespace kinflow {

struct CsvTable {
  std::string subject;               // "Structure file F": starts every refusal
  std::vector<std::string> columns;  // the header's names
  struct Row {
    int number;                       // the file's line (the header is row 1)
    std::vector<std::string> fields;  // one per column, trimmed
  };
  std::vector<Row> rows;  // blank lines left out

  // The column's index, or -1 when the header does not name it.
  int column(const std::string& name) const;
  // The field of `row` under `name`; empty when the header does not name it.
  const std::string& field(const Row& row, const std::string& name) const;
  // "Structure file F row 4, column area_km2: " (no column: "...row 4: ").
  std::string where(const Row& row, const std::string& name = "") const;
};

// A field as a refusal shows it: on one line, each control character
// (a line break of a quoted field among them) shown as '?'.
std::string shownField(const std::string& text);

// Reads the file (refusals start with `subject`) and hands `each` every
// record but blank lines, in order; stops the run on a record the CSV reader
// refuses, once the records before it are handed on.
void readCsvRecords(const std::string& path, const std::string& subject,
                    const std::function<void(CsvRecord&)>& each);

// Reads the file; stops the run on a header with an empty, repeated or
// unknown name (`known`), a missing name of `required`, and a row whose
// number of fields differs from the header's.
CsvTable readCsvTable(const std::string& path, const std::string& subject,
                      const std::vector<std::string>& known,
                      const std::vector<std::string>& required);

}  // namespace kinflow
