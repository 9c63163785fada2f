#include "base/csv_records.h"

#include "base/text_tokens.h"

namespace kinflow {

namespace {
constexpr char kBom[] = "\xEF\xBB\xBF";
}  // namespace

CsvRecords::CsvRecords(const std::string& text) : text_(text) {
  if (text_.compare(0, 3, kBom) == 0) at_ = 3;
}

bool CsvRecords::next(CsvRecord& record, std::string& why) {
  why.clear();
  record.fields.clear();
  record.quoted = false;
  record.line = line_;
  const std::string& t = text_;
  if (at_ >= t.size()) return false;
  const auto fault = [&](const std::string& what) {
    why = "line " + std::to_string(line_) + ": " + what;
    return false;
  };
  std::string field;
  bool inQuotes = false, wasQuoted = false;
  const auto endField = [&]() {
    record.fields.push_back(wasQuoted ? field : trimmed(field));
    field.clear();
    wasQuoted = false;
  };
  while (at_ < t.size()) {
    const char c = t[at_];
    if (c == '\0') return fault("holds a NUL byte");
    if (inQuotes) {
      ++at_;
      if (c == '"') {
        if (at_ < t.size() && t[at_] == '"') {
          field += '"';
          ++at_;
        } else {
          inQuotes = false;
        }
      } else {
        if (c == '\n') ++line_;
        field += c;
      }
      continue;
    }
    if (c == '"' && trimmed(field).empty() && !wasQuoted) {
      // Blanks before an opening quote are not part of the field.
      field.clear();
      inQuotes = wasQuoted = record.quoted = true;
      ++at_;
      continue;
    }
    if (c == ',') {
      endField();
      ++at_;
      continue;
    }
    if (c == '\n' || (c == '\r' && at_ + 1 < t.size() && t[at_ + 1] == '\n')) {
      at_ += c == '\r' ? 2 : 1;
      endField();
      ++line_;
      return true;
    }
    if (wasQuoted && c != ' ' && c != '\t' && c != '\r') return fault("text after a closing quote");
    if (!wasQuoted) field += c;
    ++at_;
  }
  if (inQuotes) {
    why = "line " + std::to_string(record.line) + ": a quote opened there is not closed";
    return false;
  }
  endField();
  return true;
}

}  // namespace kinflow
