// Choosing the months to read and joining them into one run: every month's
// run record must describe the same run as the first month's.
#include "results.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/calendar.h"
#include "case/run_record.h"
#include "config/month_argument.h"

namespace kinflow {

namespace {

// Months counted from year 0, in 64 bits like the span.
long long monthIndex(int year, int month) { return 12LL * year + month - 1; }
ResultMonth monthAt(long long index) {
  const int month = static_cast<int>(((index % 12) + 12) % 12) + 1;
  const long long year = (index - (month - 1)) / 12;
  return {static_cast<int>(year), month, dayMonth[month - 1]};
}
std::string monthLabel(const ResultMonth& m) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d", m.year, m.month);
  return text;
}

}  // namespace

bool ResultSet::chooseMonths(const std::string& range, std::string& error, std::string& note) {
  auto recordName = [&](long long index) {
    const ResultMonth m = monthAt(index);
    char name[64];
    std::snprintf(name, sizeof name, "/runRecords/%04d%02d.txt", m.year, m.month);
    return caseDir_ + name;
  };
  auto recordOf = [&](long long index, RecordLines& lines) {
    return readRunRecord(recordName(index), lines);
  };
  // Something stands at the record's name: a month that a run completed,
  // unless what stands there is no record (refused below, never skipped).
  auto recordThere = [&](long long index) {
    struct stat st {};
    return ::lstat(recordName(index).c_str(), &st) == 0;
  };
  // A month whose daily mean raster is not there ends every search: the
  // months after it could not be read anyway, and a span may be very long.
  auto rasterThere = [&](long long index) {
    struct stat st {};
    return ::stat(rasterPath(monthAt(index), Raster::DailyMean).c_str(), &st) == 0;
  };
  const long long spanFirst = monthIndex(months_.front().year, months_.front().month);
  const long long spanLast = spanFirst + months_.size() - 1;
  long long first = spanFirst, last = spanLast;
  RecordLines lines;
  if (!range.empty()) {
    MonthArgument from, to;
    if (readMonthRange(range, from, to)) {
      first = monthIndex(from.year, from.month);
      last = monthIndex(to.year, to.month);
    } else {
      error = "--months needs FROM..TO, two months YYYYMM, the first not after the second";
      return false;
    }
  } else if (recordThere(spanFirst)) {
    // The run completes months in order: its last is the last month of the
    // span with a record, up to the first month whose raster is missing. A
    // month before it without a good record is refused below, not skipped.
    last = spanFirst;
    for (long long i = spanFirst + 1; i <= spanLast && rasterThere(i); ++i) {
      if (recordThere(i)) last = i;
    }
    // Months before the span belong to the run when its first month continued
    // them: their records agree with it.
    RecordLines earlier;
    if (recordOf(spanFirst, lines)) {
      while (recordOf(first - 1, earlier) && recordDifference(earlier, lines).empty() &&
             recordValue(earlier, "month") == monthLabel(monthAt(first - 1))) {
        --first;
      }
    }
  }

  // Results without any record were written by a kinflow older than run
  // records. Once the case holds a record of any month, every month taken
  // needs its own: one without it is an earlier run's, or one that stopped.
  bool anyRecord = false;
  if (DIR* folder = opendir((caseDir_ + "/runRecords").c_str())) {
    while (const dirent* entry = readdir(folder))
      anyRecord = anyRecord || isRecordName(entry->d_name);
    closedir(folder);
  }
  if (anyRecord) {
    RecordLines reference, other;
    long long referenceIndex = -1;
    for (long long i = last; i >= first; --i) {
      const bool isReference = referenceIndex < 0;
      RecordLines& record = isReference ? reference : other;
      std::string fault;
      const RecordFound found = loadRunRecord(recordName(i), record, fault);
      if (found == RecordFound::kMissing && fault.empty()) {
        error = recordName(i) + " is missing: no run completed " + monthLabel(monthAt(i)) +
                " (the run stopped before it, or a kinflow without run records wrote it)";
        return false;
      }
      if (found != RecordFound::kRecord) {
        error = recordFaultLine(recordName(i), found, fault);
        return false;
      }
      const std::string named = recordValue(record, "month");
      if (named != monthLabel(monthAt(i))) {
        error = recordName(i) + " is the record of " + (named.empty() ? "no month" : named) +
                ", not of " + monthLabel(monthAt(i));
        return false;
      }
      if (isReference) {
        referenceIndex = i;
        continue;
      }
      const std::string difference = recordDifference(other, reference);
      if (!difference.empty()) {
        error = monthLabel(monthAt(i)) + " and " + monthLabel(monthAt(referenceIndex)) +
                " are results of different runs: " + difference;
        return false;
      }
    }
    // The values of ./param.dat are exported with the months: they must be
    // those of the run that wrote them.
    std::string differ;
    for (const auto& [key, value] : parameterLines(params_)) {
      const std::string recorded = recordValue(reference, key);
      if (recorded == value) continue;
      if (!differ.empty()) differ += "; ";
      differ += key + " " + (recorded.empty() ? "(none)" : recorded) + " against " + value;
    }
    if (referenceIndex >= 0 && !differ.empty()) {
      error = monthLabel(monthAt(referenceIndex)) +
              " is a result of a run with other parameters than " + caseDir_ +
              "/param.dat: " + differ;
      return false;
    }
  }
  const ResultMonth from = monthAt(first);
  // The records agree, the calendar included: the first month's names it.
  RecordLines firstRecord;
  const bool standard =
      recordOf(first, firstRecord) && recordValue(firstRecord, "calendar") == "standard";
  months_ = MonthSpan(from.year, from.month, last - first + 1,
                      standard ? CalendarKind::Standard : CalendarKind::Model);
  if (first != spanFirst || last != spanLast) {
    note = "Months " + monthLabel(from) + " to " + monthLabel(monthAt(last)) + " (" +
           std::to_string(last - first + 1) + ")";
  }
  return true;
}

}  // namespace kinflow
