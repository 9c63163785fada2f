// The scores of a simulated series against an observed one, the observed
// file's reading and the map's degree labels, on series small enough to
// check by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "gauge_scores.h"
#include "map_axes.h"
#include "observed_series.h"

using namespace kinflow;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ScoreCase {
  const char* name;
  std::vector<double> sim, obs;
  int days;
  double nse, kge, r, beta, gamma, pbias;
};

TEST(GaugeScores, HandCheckedSeries) {
  // obs 1,2,3,4: mean 2.5, sum of squared deviations 5, sd sqrt(1.25).
  const double offsetGamma = 2.5 / 3.5;  // same sd, means 3.5 against 2.5
  const ScoreCase cases[] = {
      {"perfect", {1, 2, 3, 4}, {1, 2, 3, 4}, 4, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0},
      // s = o + 1: squared errors 4 -> NSE 1 - 4/5; beta 1.4; bias 4/10.
      {"offset by one",
       {2, 3, 4, 5},
       {1, 2, 3, 4},
       4,
       0.2,
       1.0 - std::sqrt(0.4 * 0.4 + (offsetGamma - 1.0) * (offsetGamma - 1.0)),
       1.0,
       1.4,
       offsetGamma,
       40.0},
      // s = 2 o: squared errors 1+4+9+16 = 30 -> NSE 1 - 30/5; beta 2, the
      // coefficient of variation unchanged -> KGE 1 - |2 - 1|.
      {"doubled", {2, 4, 6, 8}, {1, 2, 3, 4}, 4, -5.0, 0.0, 1.0, 2.0, 1.0, 100.0},
      // Gaps on either side leave out their days: what remains is the perfect case.
      {"gaps", {1, kNaN, 2, 3, 99, 4}, {1, 5, 2, 3, kNaN, 4}, 4, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0},
      // An observed series without variation has no NSE, r or gamma.
      {"flat observed", {1, 2, 3}, {2, 2, 2}, 3, kNaN, kNaN, kNaN, 1.0, kNaN, 0.0},
      {"no day in common", {1, kNaN}, {kNaN, 2}, 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GaugeScores s = scoreSeries(c.sim, c.obs);
    EXPECT_EQ(s.days, c.days);
    const std::pair<double, double> pairs[] = {{s.nse, c.nse},     {s.kge, c.kge},
                                               {s.r, c.r},         {s.beta, c.beta},
                                               {s.gamma, c.gamma}, {s.pbias, c.pbias}};
    const char* names[] = {"nse", "kge", "r", "beta", "gamma", "pbias"};
    for (int k = 0; k < 6; ++k) {
      if (std::isnan(pairs[k].second)) {
        EXPECT_TRUE(std::isnan(pairs[k].first)) << names[k] << " " << pairs[k].first;
      } else {
        EXPECT_NEAR(pairs[k].first, pairs[k].second, 1e-12) << names[k];
      }
    }
  }
}

TEST(GaugeScores, DailyMeansNeedEveryHour) {
  std::vector<double> hourly(72);
  for (int t = 0; t < 72; ++t) hourly[t] = t < 24 ? 2.0 : t < 48 ? t - 24 : 1.0;
  hourly[60] = kNaN;
  const std::vector<double> days = dailyMeansOfHours(hourly);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0], 2.0);
  EXPECT_EQ(days[1], 11.5);  // 0..23
  EXPECT_TRUE(std::isnan(days[2]));
}

struct ObservedFile {
  std::filesystem::path path;
  explicit ObservedFile(const std::string& text) {
    static int serial = 0;
    path =
        std::filesystem::temp_directory_path() /
        ("kinflow-observed-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".csv");
    std::ofstream(path) << text;
  }
  ~ObservedFile() { std::filesystem::remove(path); }
};

// A run of February and March 2004 (28 + 31 days: the model calendar has no leap day).
const MonthSpan kSpan(2004, 2, 2);

TEST(ObservedSeries, DaysHoursAndGaps) {
  std::string text =
      "time,a,b\n2004-01-31,7,7\n2004-02-01,3,\n2004-02-02, NaN ,4.5\n2004-02-29,1,1\n";
  // 3 March by the hour, every hour for a, hour 5 missing for b.
  for (int h = 0; h < 24; ++h) {
    text += "2004-03-03T" + std::string(h < 10 ? "0" : "") + std::to_string(h) + ":00," +
            std::to_string(h) + "," + (h == 5 ? "" : "1") + "\n";
  }
  text += "\n2004-03-31 12:00:00Z,8,NA\n2004-04-01,9,9\n";
  ObservedFile file(text);
  ObservedSeries obs;
  std::string error;
  ASSERT_TRUE(readObserved(file.path.string(), kSpan, {"a", "b"}, obs, error)) << error;
  EXPECT_EQ(obs.names, (std::vector<std::string>{"a", "b"}));
  const std::vector<double> a = observedDays(obs, 0), b = observedDays(obs, 1);
  ASSERT_EQ(a.size(), 59u);
  EXPECT_EQ(a[0], 3.0);  // January and April lie outside; 29 February is no model day
  EXPECT_TRUE(std::isnan(b[0]));
  EXPECT_TRUE(std::isnan(a[1]));
  EXPECT_EQ(b[1], 4.5);
  EXPECT_EQ(a[28 + 2], 11.5);          // 3 March: the mean of 0..23
  EXPECT_TRUE(std::isnan(b[28 + 2]));  // an hour missing
  EXPECT_TRUE(std::isnan(a[58]));      // one hour of 31 March is not a day
  EXPECT_EQ(obs.hourly[0][58 * 24 + 12], 8.0);
  int present = 0;
  for (double v : a) present += !std::isnan(v);
  EXPECT_EQ(present, 2);
}

// The long layout holds the same series as the wide one.
TEST(ObservedSeries, LongLayoutOneValueALine) {
  std::string wide = "time,a,b\n", longer = "gauge,time,discharge\n";
  for (int d = 1; d <= 3; ++d) {
    const std::string date = "2004-03-0" + std::to_string(d);
    wide += date + "," + std::to_string(d) + "," + (d == 2 ? "" : std::to_string(10 * d)) + "\n";
    longer += "b," + date + "," + (d == 2 ? "NaN" : std::to_string(10 * d)) + "\n";
  }
  for (int d = 1; d <= 3; ++d)
    longer += "a,2004-03-0" + std::to_string(d) + "," + std::to_string(d) + "\n";
  ObservedFile w(wide), l(longer);
  ObservedSeries fromWide, fromLong;
  std::string error;
  ASSERT_TRUE(readObserved(w.path.string(), kSpan, {"a", "b"}, fromWide, error)) << error;
  ASSERT_TRUE(readObserved(l.path.string(), kSpan, {"a", "b"}, fromLong, error)) << error;
  EXPECT_EQ(fromLong.names, (std::vector<std::string>{"b", "a"}));  // in order of appearance
  for (std::size_t c = 0; c < 2; ++c) {
    const std::vector<double> x = observedDays(fromWide, c), y = observedDays(fromLong, 1 - c);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t d = 0; d < x.size(); ++d) {
      EXPECT_TRUE(x[d] == y[d] || (std::isnan(x[d]) && std::isnan(y[d]))) << c << " day " << d;
    }
  }
  EXPECT_EQ(observedDays(fromLong, 0)[28 + 2], 30.0);
  EXPECT_TRUE(std::isnan(observedDays(fromLong, 0)[28 + 1]));
}

TEST(ObservedSeries, RefusesWithTheFileAndLine) {
  using namespace std::string_literals;  // texts holding a NUL byte
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"", " is empty: expected a first line 'time,' and gauge names, or 'gauge,time,discharge'"},
      {"when,a\n", " line 1: expected 'time,' and the gauges' names, or 'gauge,time,discharge'"},
      {"gauge,time,discharge\na,2004-02-01,1\n,2004-02-02,1\n", " line 3: the gauge name is empty"},
      {"gauge,time,discharge\na,2004-02-01,1\nb,2004-02-01,1\na,2004-02-01,1\n",
       " line 4: the time 2004-02-01 of a is given twice"},
      {"time,discharge,gauge\n2004-02-01T03:00,1,a\n2004-02-01,2,a\n",
       " line 3: 2004-02-01 of a is given both as a day and by the hour"},
      {"time,a,a\n", " line 1: the gauge a has two columns"},
      {"time,a\n2004-02-01,1,2\n", " line 2: expected 2 fields, found 3"},
      {"time,a\n01/02/2001,1\n",
       " line 2: time '01/02/2001' is not a date YYYY-MM-DD or a time YYYY-MM-DDTHH:00"},
      {"time,a\n2004-02-30,1\n", " line 2: time '2004-02-30' is not a date of the calendar"},
      {"time,a\n2004-02-01T10:30,1\n",
       " line 2: time '2004-02-01T10:30' is not on the hour: values are hourly or daily"},
      {"time,a\n2004-02-01,x1\n", " line 2: the value 'x1' of a is not a number"},
      {"time,a\n2004-02-01,-999\n",
       " line 2: the value -999 of a is negative (leave a missing value empty or write NaN)"},
      {"time,a\n2004-02-01,1\n2004-02-01,2\n", " line 3: the time 2004-02-01 is given twice"},
      {"time,a\n2004-02-01T03:00,1\n2004-02-01T03:00,2\n",
       " line 3: the time 2004-02-01T03:00 is given twice"},
      {"time,a\n2004-02-01T03:00,1\n2004-02-01,2\n",
       " line 3: 2004-02-01 is given both as a day and by the hour"},
      // A NUL byte once ended a value early: "5<NUL>zz" read as 5, a lone NUL as 0.
      {"time,a\n2004-02-01,5\0zz\n"s, " line 2: holds a NUL byte"},
      {"time,a\n2004-02-01,\0\n"s, " line 2: holds a NUL byte"},
      {"time,a\n2004-02-01,\"5\" z\n", " line 2: text after a closing quote"},
      {"time,a\n2004-02-01,\"5\n", " line 2: a quote opened there is not closed"},
      // A gauge of another run is checked too, though not kept.
      {"time,a,other\n2004-02-01,1,x\n", " line 2: the value 'x' of other is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ObservedFile file(c.text);
    ObservedSeries obs;
    std::string error;
    EXPECT_FALSE(readObserved(file.path.string(), kSpan, {"a", "b"}, obs, error));
    EXPECT_EQ(error, file.path.string() + c.message);
  }
  ObservedSeries obs;
  std::string error;
  EXPECT_FALSE(readObserved("/nonexistent/obs.csv", kSpan, {"a"}, obs, error));
  EXPECT_EQ(error, "/nonexistent/obs.csv cannot be opened: No such file or directory");
  EXPECT_FALSE(
      readObserved(std::filesystem::temp_directory_path().string(), kSpan, {"a"}, obs, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// As a spreadsheet saves it: a byte-order mark, CR LF and quoted fields,
// a name holding a comma among them.
TEST(ObservedSeries, SpreadsheetCsvIsRead) {
  ObservedFile file(
      "\xEF\xBB\xBFtime,\"Tone, upper\",b\r\n\"2004-02-01\",\"3.5\",1\r\n2004-02-02, 4 ,\"\"\r\n");
  ObservedSeries obs;
  std::string error;
  ASSERT_TRUE(readObserved(file.path.string(), kSpan, {"Tone, upper", "b"}, obs, error)) << error;
  EXPECT_EQ(obs.names, (std::vector<std::string>{"Tone, upper", "b"}));
  EXPECT_EQ(observedDays(obs, 0)[0], 3.5);
  EXPECT_EQ(observedDays(obs, 0)[1], 4.0);
  EXPECT_TRUE(std::isnan(observedDays(obs, 1)[1]));
}

// Only the run's gauges are kept: the names of the others are listed once
// each (a hash map), in file order, and a file of more names than the bound
// is refused rather than read into memory.
TEST(ObservedSeries, OnlyTheRunsGaugesAreKept) {
  std::string many = "gauge,time,discharge\n";
  for (std::size_t i = 0; i < 1000; ++i) many += "g" + std::to_string(i) + ",2004-02-01,1\n";
  many += "g7,2004-02-02,2\n";
  ObservedFile file(many);
  ObservedSeries obs;
  std::string error;
  ASSERT_TRUE(readObserved(file.path.string(), kSpan, {"g7", "absent"}, obs, error)) << error;
  EXPECT_EQ(obs.names, std::vector<std::string>{"g7"});
  ASSERT_EQ(obs.daily.size(), 1u);
  EXPECT_EQ(obs.others.size(), 999u);
  EXPECT_EQ(obs.others.front(), "g0");
  EXPECT_EQ(observedDays(obs, 0)[1], 2.0);

  std::string tooMany = "gauge,time,discharge\n";
  for (std::size_t i = 0; i <= kMostObservedNames; ++i)
    tooMany += "g" + std::to_string(i) + ",2004-02-01,1\n";
  ObservedFile big(tooMany);
  EXPECT_FALSE(readObserved(big.path.string(), kSpan, {"g7"}, obs, error));
  EXPECT_EQ(error, big.path.string() + " line " + std::to_string(kMostObservedNames + 2) +
                       ": more than 100000 gauge names; one file takes at most 100000");
}

TEST(MapAxes, HemisphereLettersInsteadOfSigns) {
  EXPECT_EQ(degreeLabel(-1.5, 'E', 'W'), "1.5°W");
  EXPECT_EQ(degreeLabel(12, 'E', 'W'), "12°E");
  EXPECT_EQ(degreeLabel(-0.25, 'N', 'S'), "0.25°S");
  EXPECT_EQ(degreeLabel(0.0, 'N', 'S'), "0°");
  // Across the prime meridian: steps of 0.5 over 2.6 degrees.
  EXPECT_EQ(degreeTics(-1.3, 1.3, 'E', 'W'),
            "(\"1°W\" -1, \"0.5°W\" -0.5, \"0°\" 0, \"0.5°E\" 0.5, \"1°E\" 1)");
  EXPECT_EQ(
      degreeTics(-12.25, -12.0, 'N', 'S'),
      "(\"12.25°S\" -12.25, \"12.2°S\" -12.2, \"12.15°S\" -12.15, \"12.1°S\" -12.1, \"12.05°S\" -12.05, "
      "\"12°S\" -12)");
}

}  // namespace
