// CSV as spreadsheets and other programs write it (RFC 4180): a UTF-8
// byte-order mark at the start is skipped, lines end in LF or CR LF, a field
// may be quoted ("Tone, upper" holds a comma, "say ""x""" a quote) and a
// quoted field may run over several lines. Unquoted fields are trimmed of
// blanks and tabs, as hand-written files expect; quoted ones are kept as
// they are.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kinflow {

struct CsvRecord {
  int line = 0;                     // the line it starts on, from 1
  std::vector<std::string> fields;  // a blank line is one empty field
  bool blank() const { return fields.size() == 1 && fields[0].empty() && !quoted; }
  bool quoted = false;  // whether any field was quoted
};

class CsvRecords {
 public:
  // `text` must outlive the reader.
  explicit CsvRecords(const std::string& text);

  // The next record; false at the end, or on a fault with `why` set
  // ("line N: ..."): a NUL byte (which C strings and every reader of the
  // results would cut a field at), a quote left open at the end, or text
  // after a closing quote.
  bool next(CsvRecord& record, std::string& why);

 private:
  const std::string& text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

}  // namespace kinflow
