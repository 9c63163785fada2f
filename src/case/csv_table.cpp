/*
 * Reads CSV files whose first line names the columns into a CsvTable, on top of the record reader.
 * readCsvRecords loads the bytes, skips blank records and checks the reader's fault only after its
 * loop. readCsvTable takes the first non-blank record as the header, checks each name, then keeps
 * every later record as a row. Each lookup by name searches the header in a straight line.
 */
#include "case/csv_table.h"

#include <algorithm>

#include "base/console.h"
#include "base/safe_files.h"
#include "base/csv_records.h"

namespace kinflow {

std::string shownField(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    // The cast keeps bytes above 0x7f as they are, since a signed char would be negative and fall
    // below 0x20; only bytes 0x00 to 0x1f and DEL become '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

int CsvTable::column(const std::string& name) const {
  const auto at = std::find(columns.begin(), columns.end(), name);
  return at == columns.end() ? -1 : static_cast<int>(at - columns.begin());
}

const std::string& CsvTable::field(const Row& row, const std::string& name) const {
  // A static local lets a name the header lacks still be returned by reference, with nothing left
  // dangling.
  static const std::string none;
  const int c = column(name);
  return c < 0 ? none : row.fields[static_cast<std::size_t>(c)];
}

std::string CsvTable::where(const Row& row, const std::string& name) const {
  return name.empty() ? joined(subject, " row ", row.number, ": ")
                      : joined(subject, " row ", row.number, ", column ", name, ": ");
}

void readCsvRecords(const std::string& path, const std::string& subject,
                    const std::function<void(CsvRecord&)>& each) {
  const std::string bytes = readInputOrStop(path, subject);
  CsvRecords records(bytes);
  CsvRecord record;
  std::string fault;
  while (records.next(record, fault)) {
    if (!record.blank()) each(record);
  }
  if (!fault.empty()) stopRun(subject + " " + fault);
}

CsvTable readCsvTable(const std::string& path, const std::string& subject,
                      const std::vector<std::string>& known,
                      const std::vector<std::string>& required) {
  CsvTable table;
  table.subject = subject;
  bool header = false;
  readCsvRecords(path, subject, [&](CsvRecord& record) {
    const int number = record.line;
    std::vector<std::string> f = std::move(record.fields);
    if (!header) {
      for (const std::string& name : f) {
        if (name.empty())
          stopRun(joined(subject, " row ", number, ": a column of the header has no name"));
        if (std::find(known.begin(), known.end(), name) == known.end()) {
          stopRun(joined(subject, " row ", number, ": unknown column ", shownField(name)));
        }
        if (std::count(f.begin(), f.end(), name) > 1) {
          stopRun(
              joined(subject, " row ", number, ": column ", shownField(name), " is named twice"));
        }
      }
      table.columns = f;
      for (const std::string& name : required) {
        if (table.column(name) < 0)
          stopRun(joined(subject, " row ", number, ": the header has no column ", name));
      }
      header = true;
      return;
    }
    // Every row must have exactly as many fields as the header, so `field` can index any column
    // the header names without a bounds check.
    if (f.size() != table.columns.size()) {
      stopRun(joined(subject, " row ", number, ": expected ", table.columns.size(),
                     " fields as the header names, found ", f.size()));
    }
    table.rows.push_back({number, std::move(f)});
  });
  // A file holding only blank lines never sets `header` and is refused here too.
  if (!header) stopRun(subject + " is empty: its first line names the columns");
  return table;
}

}  // namespace kinflow
