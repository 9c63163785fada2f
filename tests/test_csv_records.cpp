// CSV records as spreadsheets write them: byte-order mark, CR LF, quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/csv_records.h"

using namespace kinflow;

namespace {

using namespace std::string_literals;  // texts holding a NUL byte
using Fields = std::vector<std::string>;

// Every record's fields and starting line, or the fault.
struct Read {
  std::vector<Fields> records;
  std::vector<int> lines;
  std::string fault;
};

// Calls next until it returns false and keeps each record's fields and start line. A clean read
// leaves fault empty, while a refused one still keeps every record read before the fault.
Read readAll(const std::string& text) {
  Read read;
  CsvRecords records(text);
  CsvRecord record;
  while (records.next(record, read.fault)) {
    read.records.push_back(record.fields);
    read.lines.push_back(record.line);
  }
  return read;
}

TEST(CsvRecords, FieldsAsSpreadsheetsWriteThem) {
  const struct {
    const char* what;
    std::string text;
    std::vector<Fields> records;
    // A blank line still yields a record of one empty field. A byte-order mark is dropped only at
    // the very start of the text, and a CR not followed by LF stays in the field.
    std::vector<int> lines;
  } cases[] = {
      {"plain, blanks trimmed", "a, b ,c\n d\t,e,f", {{"a", "b", "c"}, {"d", "e", "f"}}, {1, 2}},
      {"CR LF and a byte-order mark",
       "\xEF\xBB\xBFtime,a\r\n2001-01-01,1\r\n",
       {{"time", "a"}, {"2001-01-01", "1"}},
       {1, 2}},
      {"quoted: a comma, a doubled quote, blanks kept",
       "\"a, b\",\"say \"\"x\"\"\",\" c \"\n",
       {{"a, b", "say \"x\"", " c "}},
       {1}},
      {"a quoted line break counts its line",
       "\"one\ntwo\",x\nnext,y\n",
       {{"one\ntwo", "x"}, {"next", "y"}},
       {1, 3}},
      {"blanks around quotes", " \"a\" ,b\n", {{"a", "b"}}, {1}},
      {"empty fields and a blank line", ",,\n\nz\n", {{"", "", ""}, {""}, {"z"}}, {1, 2, 3}},
      {"a byte-order mark only at the start",
       "a\n\xEF\xBB\xBF"
       "b\n",
       {{"a"},
        {"\xEF\xBB\xBF"
         "b"}},
       {1, 2}},
      {"a lone CR is text", "a\rb,c\n", {{"a\rb", "c"}}, {1}},
  };
  // Each case checks together that there is no fault, the fields and the start lines. SCOPED_TRACE
  // labels a failure with the case's description.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Read read = readAll(c.text);
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(read.records, c.records);
    EXPECT_EQ(read.lines, c.lines);
  }
}

TEST(CsvRecords, RefusesWithItsLine) {
  const struct {
    std::string text;
    const char* fault;
  } cases[] = {
      {"a,b\nc,5\0zz\n"s, "line 2: holds a NUL byte"},
      {"\0"s, "line 1: holds a NUL byte"},
      {"\"a\nb\0\"\n"s, "line 2: holds a NUL byte"},
      {"a\n\"open,x\ny\n", "line 2: a quote opened there is not closed"},
      {"\"a\"b,c\n", "line 1: text after a closing quote"},
  };
  // The s suffix keeps the embedded NUL inside the std::string, where a plain literal would end at
  // it. A NUL is reported on the line where it sits, even inside a quoted field spanning lines. An
  // unclosed quote is reported on the line where it opened.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readAll(c.text).fault, c.fault);
  }
}

}  // namespace
