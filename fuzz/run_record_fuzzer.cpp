// A run record (./runRecords/YYYYMM.txt, read by a warm start and by
// kinflow-export): a record read holds key and value lines; one that is not
// read has a reason that makes one whole line.
#include <cstdlib>
#include <cstring>

#include "case/run_record.h"
#include "fuzz_support.h"

using namespace kinflow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::enterPrivateDirectory();
  fuzz_support::writeFile("record.txt", data, size);
  RecordLines lines;
  std::string fault;
  const RecordFound found = loadRunRecord("record.txt", lines, fault);
  if (found == RecordFound::kRecord) {
    if (lines.empty() || !fault.empty()) std::abort();
    for (const auto& [key, value] : lines) {
      if (key.find(' ') != std::string::npos || key.find('\n') != std::string::npos ||
          value.find('\n') != std::string::npos) {
        std::abort();
      }
    }
    // A record describes the same run as itself.
    if (!recordDifference(lines, lines).empty()) std::abort();
    (void)recordValue(lines, "month");
  } else {
    // The file is there and regular: never missing, never "not regular".
    if (found != RecordFound::kNotRecord || fault.empty()) std::abort();
    fuzz_support::checkRefusal(Refusal(recordFaultLine("record.txt", found, fault)));
  }
  return 0;
}
