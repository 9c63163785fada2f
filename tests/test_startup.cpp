// Start-up through the real executable: the parameter echo, its failures and
// the values it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "base/console.h"
#include "case/run_parameters.h"
#include "base/text_tokens.h"
#include "test_support.h"

using namespace kinflow;

namespace {

using namespace testing_support;

// The 23 values of a param.dat the loader accepts, in file order; tests refer to them by 1-based
// place, so place 17 is index 16 (timeStep 60). With place 12 (inputInterval 3600), that gives
// subSteps 3600 / 60 = 60. Each test copies the list and overwrites some values before joining it
// into a file.
const std::vector<std::string> kValidTokens = {
    "10",   "4",    "3",  "138.0", "35.0", "2", "2",   "0.1", "0.1",  "138.05", "35.05", "3600",
    "2000", "2001", "11", "2",     "60",   "4", "0.6", "0.4", "0.03", "5",      "0.5"};

// The echo those values produce: 24 printed lines plus a final empty string for the blank line
// after it. Tests compare it byte for byte with the executable's output, so each line, spelling
// included, stays exactly as printed.
const std::vector<std::string> kEcho = {
    "Reading parameters for runoff simulation.",
    "1) Reading parameters for study area.",
    "  Topography scale : 10",
    "  Number of col : 4  Number of row : 3",
    "  Sorth West corner Longitude (degree) : 138 Latitude (deg) : 35",
    "2) Reading parameters for input data.",
    "  Number of col : 2  Number of row : 2",
    "  Longitudinal resolution : 0.1  Latitudinal resolution : 0.1",
    "  The longitude of the center of input grid at the southwest corner : 138.05",
    "  The latitude of the center of input grid at the southwest corner : 35.05",
    "  time interval of input data [sec] : 3600",
    "3) Reading parameters for simuration term.",
    "  Start year : 2000  Start month : 11",
    "  End year : 2001  End month : 2",
    "4) Reading parameters for finite difference condition.",
    "  Finite difference time step [sec] : 60",
    "  Finite difference space step : 4",
    "  Finite difference weight : 0.6",
    "5) Reading parameters for kinematic wave model.",
    "  Manning roughmess coefficient for slope [m-s unit] : 0.4",
    "  Manning roughmess coefficient for channel [m-s unit] : 0.03",
    "  Area to classify slope and channel : 5",
    "6) Reading itinial discharge for kinematic wave model.",
    "  Initial runoff height [mm/hr] : 0.5",
    ""};

// A real as the echo prints it; a token that is no number as written.
std::string asFloat(const std::string& token) {
  // Parses the token as a float and prints it with joined, so "138.0" becomes "138". A token that
  // fails to parse is returned as written, e.g. "north".
  float v = 0.0f;
  return parseFloat(token, v) ? joined(v) : token;
}
// Same as asFloat but in double precision, matching the fields the loader holds as doubles
// (weight, initRunoff).
std::string asDouble(const std::string& token) {
  double v = 0.0;
  return parseDouble(token, v) ? joined(v) : token;
}

// The echo of any file whose integers and Manning n print as written.
std::vector<std::string> echoFor(const std::vector<std::string>& t) {
  // Rebuilds the lines whose values a test may change. Lines for places 10, 11 and 22 (input-grid
  // centres, classifying area) are not rewritten, so a test using this must leave those values as
  // in kValidTokens. The years and months lines take t[12], t[14] and t[13], t[15] because the
  // file order is startYear, endYear, startMonth, endMonth.
  std::vector<std::string> echo = kEcho;
  echo[2] = "  Topography scale : " + t[0];
  echo[3] = "  Number of col : " + t[1] + "  Number of row : " + t[2];
  echo[4] = "  Sorth West corner Longitude (degree) : " + asFloat(t[3]) +
            " Latitude (deg) : " + asFloat(t[4]);
  echo[6] = "  Number of col : " + t[5] + "  Number of row : " + t[6];
  echo[7] = "  Longitudinal resolution : " + asFloat(t[7]) +
            "  Latitudinal resolution : " + asFloat(t[8]);
  echo[10] = "  time interval of input data [sec] : " + t[11];
  echo[12] = "  Start year : " + t[12] + "  Start month : " + t[14];
  echo[13] = "  End year : " + t[13] + "  End month : " + t[15];
  echo[15] = "  Finite difference time step [sec] : " + t[16];
  echo[16] = "  Finite difference space step : " + t[17];
  echo[17] = "  Finite difference weight : " + asDouble(t[18]);
  echo[19] = "  Manning roughmess coefficient for slope [m-s unit] : " + t[19];
  echo[20] = "  Manning roughmess coefficient for channel [m-s unit] : " + t[20];
  echo[23] = "  Initial runoff height [mm/hr] : " + asDouble(t[22]);
  return echo;
}

// The separator follows every token, the last one included, so text appended afterwards starts on
// a fresh token.
std::string join(const std::vector<std::string>& tokens, const std::string& separator) {
  std::string text;
  for (const std::string& t : tokens) text += t + separator;
  return text;
}

// An empty text writes no param.dat, which is how the missing-file case is made; the directory is
// removed when the function returns, after the run has finished.
RunResult runWith(const std::string& paramText) {
  TempDir dir;
  if (!paramText.empty()) writeText(dir / "param.dat", paramText);
  return runIn(dir.path(), KINFLOW_EXE);
}

// Clamps n to the size, so asking for more lines than a short output has does not read past its
// end.
std::vector<std::string> firstLines(const std::vector<std::string>& all, std::size_t n) {
  return {all.begin(), all.begin() + std::min(n, all.size())};
}

// Only the opening line and the failure are printed, with status 1 and nothing on stderr.
TEST(StartUp, MissingParameterFile) {
  const RunResult run = runWith("");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Reading parameters for runoff simulation.\nparam.dat cannot open.\n");
  EXPECT_EQ(run.err, "");
}

// The 25 lines of the echo, whatever the grouping of the values over lines;
// set-up then stops at the missing river list.
TEST(StartUp, EchoesEveryValueWhateverTheLineGrouping) {
  // Newlines, single spaces and mixed whitespace must all give the same 26 lines, so values are
  // read as whitespace-separated tokens. Words after the 23rd value never cause an error.
  for (const std::string& separator :
       {std::string("\n"), std::string(" "), std::string("\t \n  ")}) {
    const RunResult run = runWith(join(kValidTokens, separator) + "trailing words are never read");
    const std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 26u) << run.out;
    EXPECT_EQ(firstLines(out, 25), kEcho);
    EXPECT_EQ(out[25], "riverNumList.dat cannot open.");
    EXPECT_EQ(run.status, 1);
  }
}

// Start month 13 is echoed without complaint: the years are checked first and already fail.
TEST(StartUp, StartYearAfterEndYear) {
  std::vector<std::string> tokens = kValidTokens;
  tokens[12] = "2001";
  tokens[13] = "2000";
  tokens[14] = "13";  // months are not looked at when the years are wrong
  const RunResult run = runWith(join(tokens, "\n"));
  std::vector<std::string> expected = firstLines(kEcho, 12);
  expected.push_back("  Start year : 2001  Start month : 13");
  expected.push_back("  End year : 2000  End month : 2");
  expected.push_back("Simulation year setting is wrong");
  EXPECT_EQ(lines(run.out), expected);
  EXPECT_EQ(run.status, 1);
}

// A value the run cannot use is refused right after its section's echo.
TEST(StartUp, RefusesValuesTheRunCannotUse) {
  struct Case {
    int position;  // 1-based place in the file
    std::string value;
    std::size_t echoedLines;  // lines before the refusal
    std::string message;
  };
  const Case cases[] = {
      {2, "0", 5, "param.dat: nCol must be greater than 0 (got 0)"},
      {3, "-3", 5, "param.dat: nRow must be greater than 0 (got -3)"},
      {6, "0", 11, "param.dat: inCol must be greater than 0 (got 0)"},
      {7, "-1", 11, "param.dat: inRow must be greater than 0 (got -1)"},
      {15, "0", 14, "param.dat: startMonth must be 1 to 12 (got 0)"},
      {16, "13", 14, "param.dat: endMonth must be 1 to 12 (got 13)"},
      {17, "0", 18, "param.dat: timeStep must be greater than 0 (got 0)"},
      {17, "-60", 18, "param.dat: timeStep must be greater than 0 (got -60)"},
      {17, "7200", 18,
       "param.dat: subSteps = inputInterval / timeStep must be at least 1 (got inputInterval "
       "3600, timeStep 7200)"},
      {12, "0", 18,
       "param.dat: subSteps = inputInterval / timeStep must be at least 1 (got inputInterval 0, "
       "timeStep 60)"},
      {18, "0", 18, "param.dat: spaceSteps must be at least 1 (got 0)"},
      {20, "0", 22, "param.dat: nSlope must be greater than 0 (got 0)"},
      {21, "-0.03", 22, "param.dat: nChannel must be greater than 0 (got -0.03)"},
      {5, "north", 4, "param.dat: value 5 (swLat) is missing or not a number"},
      {2, "4.5", 3, "param.dat: value 2 (nCol) is missing or not a number"},
      {19, "nan", 17, "param.dat: value 19 (weight) is missing or not a number"},
  };
  // Each case changes one value in an otherwise valid file, so the expected output is the echo of
  // that same file cut at echoedLines, followed by the message.
  for (const Case& k : cases) {
    std::vector<std::string> tokens = kValidTokens;
    tokens[k.position - 1] = k.value;
    const RunResult run = runWith(join(tokens, "\n"));
    std::vector<std::string> expected = firstLines(echoFor(tokens), k.echoedLines);
    expected.push_back(k.message);
    EXPECT_EQ(lines(run.out), expected) << "value " << k.position << " = " << k.value;
    EXPECT_EQ(run.status, 1);
  }
}

// Values outside their domain, and sizes and spans the run cannot represent,
// are refused with the value-named line after their section's echo.
TEST(StartUp, RefusesValuesOutsideTheirDomain) {
  struct Case {
    std::vector<std::pair<int, std::string>> values;  // 1-based place in the file, value
    std::size_t echoedLines;
    std::string message;
  };
  // Worked example: swLat 89.99 with 3 rows of 10 x 3 arc-seconds adds 3 x 30 / 3600 = 0.025,
  // giving 90.015. topoScale 1e9 gives 35 + 3 x 1e9 x 3 / 3600 = 2500035, printed as 2.50004e+06.
  const std::string north =
      "param.dat: the grid's north edge, swLat + nRow x topoScale x 3 "
      "arc-seconds, must be at most 90 degrees (got ";
  // Width: 50000 x 10 x 3 / 3600 = 416.667 degrees. Cell count: 432000 x 216000 = 93312000000,
  // well above the int limit.
  const Case cases[] = {
      {{{1, "0"}}, 5, "param.dat: topoScale must be greater than 0 (got 0)"},
      {{{1, "-10"}}, 5, "param.dat: topoScale must be greater than 0 (got -10)"},
      {{{1, "1000000000"}}, 5, north + "2.50004e+06)"},  // its placement would overflow int
      {{{5, "95"}}, 5, "param.dat: swLat must be -90 to 90 (got 95)"},
      {{{5, "-90.5"}}, 5, "param.dat: swLat must be -90 to 90 (got -90.5)"},
      {{{5, "89.99"}}, 5, north + "90.015)"},
      {{{2, "50000"}},
       5,
       "param.dat: the grid's width, nCol x topoScale x 3 arc-seconds, must be at most 360 "
       "degrees (got 416.667)"},
      {{{1, "1"}, {2, "432000"}, {3, "216000"}, {5, "-90"}},
       5,
       "param.dat: the grid's cell count nCol x nRow must be at most 2147483647 (got "
       "93312000000)"},
      {{{8, "0"}}, 11, "param.dat: lonRes must be greater than 0 (got 0)"},
      {{{9, "-0.1"}}, 11, "param.dat: latRes must be greater than 0 (got -0.1)"},
      {{{6, "100000"}, {7, "100000"}},
       11,
       "param.dat: the forcing grid's cell count inCol x inRow must be at most 2147483647 (got "
       "10000000000)"},
      {{{13, "0"}}, 14, "param.dat: startYear must be 1 to 9999 (got 0)"},
      {{{13, "-2147483648"}}, 14, "param.dat: startYear must be 1 to 9999 (got -2147483648)"},
      {{{14, "10000"}}, 14, "param.dat: endYear must be 1 to 9999 (got 10000)"},
      // Once "Total simulation time is -1769803774 months.", and nothing run.
      {{{13, "1"}, {14, "2000000000"}},
       14,
       "param.dat: endYear must be 1 to 9999 (got 2000000000)"},
      {{{19, "1.5"}}, 18, "param.dat: weight must be 0 to 1 (got 1.5)"},
      {{{19, "-0.1"}}, 18, "param.dat: weight must be 0 to 1 (got -0.1)"},
      {{{23, "-0.5"}}, 24, "param.dat: initRunoff must be at least 0 (got -0.5)"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> tokens = kValidTokens;
    for (const auto& [position, value] : k.values) tokens[position - 1] = value;
    const RunResult run = runWith(join(tokens, "\n"));
    std::vector<std::string> expected = firstLines(echoFor(tokens), k.echoedLines);
    expected.push_back(k.message);
    EXPECT_EQ(lines(run.out), expected) << k.message;
    EXPECT_EQ(run.status, 1);
  }
}

// The edges of those domains are still accepted: set-up then stops at the
// missing river list.
TEST(StartUp, AcceptsTheEdgesOfTheDomains) {
  // Each case sits exactly on a limit: 89.975 + 0.025 puts the north edge at 90; 432000 x 1 x 3 /
  // 3600 is 360 degrees; 432000 x 4971 = 2147472000 cells, just under 2147483647.
  const std::vector<std::vector<std::pair<int, std::string>>> cases = {
      {{19, "0"}},
      {{19, "1"}},
      {{23, "0"}},
      {{5, "-90"}},
      {{5, "89.975"}},                         // the north edge at 90
      {{1, "1"}, {2, "432000"}, {3, "4971"}},  // 360 degrees wide, 2147472000 cells
      {{13, "1"}, {14, "9999"}},
  };
  for (const auto& values : cases) {
    std::vector<std::string> tokens = kValidTokens;
    for (const auto& [position, value] : values) tokens[position - 1] = value;
    const RunResult run = runWith(join(tokens, "\n"));
    const std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 26u) << run.out;
    EXPECT_EQ(out[25], "riverNumList.dat cannot open.");
  }
}

// A NUL byte ends a token for the C parsers: "60\0" once passed as 60.
TEST(StartUp, RefusesATokenHoldingANulByte) {
  int i = 0;
  float f = 0.0f;
  double d = 0.0;
  // The literal is split so that "\0" followed by "5" is not read as the single octal escape
  // "\05"; the length 4 keeps the bytes after the NUL.
  const std::string withNul(
      "60\0"
      "5",
      4);
  EXPECT_FALSE(parseInt(withNul, i));
  EXPECT_FALSE(parseFloat(withNul, f));
  EXPECT_FALSE(parseDouble(withNul, d));
  EXPECT_FALSE(parseInt(std::string("\0", 1), i));
  EXPECT_TRUE(parseInt("60", i));

  std::vector<std::string> tokens = kValidTokens;
  // Place 17 (timeStep) holds the NUL token. It must be refused like a non-number after 15 echoed
  // lines, rather than being read as 60.
  tokens[16] = withNul;
  const RunResult run = runWith(join(tokens, "\n"));
  std::vector<std::string> expected = firstLines(kEcho, 15);
  expected.push_back("param.dat: value 17 (timeStep) is missing or not a number");
  EXPECT_EQ(lines(run.out), expected);
  EXPECT_EQ(run.status, 1);
}

// A directory opens but reads as empty, a FIFO blocks the open for ever:
// neither is opened.
TEST(StartUp, ParameterFileThatIsNotARegularFile) {
  // Both kinds of non-regular file must be refused before any open, with the same message and
  // status 1.
  for (const bool fifo : {false, true}) {
    TempDir dir;
    if (fifo) {
      ASSERT_EQ(mkfifo((dir / "param.dat").c_str(), 0600), 0);
    } else {
      fs::create_directory(dir / "param.dat");
    }
    const RunResult run = runIn(dir.path(), KINFLOW_EXE);
    EXPECT_EQ(run.out,
              "Reading parameters for runoff simulation.\nparam.dat: is not a regular file\n");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(StartUp, FileEndingEarly) {
  // The first 16 values only: the missing 17th gets the same message as an unparsable one.
  std::vector<std::string> tokens(kValidTokens.begin(), kValidTokens.begin() + 16);
  const RunResult run = runWith(join(tokens, " "));
  std::vector<std::string> expected = firstLines(kEcho, 15);
  expected.push_back("param.dat: value 17 (timeStep) is missing or not a number");
  EXPECT_EQ(lines(run.out), expected);
  EXPECT_EQ(run.status, 1);
}

// Start month 5 after end month 3 in the same year is refused after the 14 echo lines that end
// with the End year line.
TEST(StartUp, SameYearWithStartMonthAfterEndMonth) {
  std::vector<std::string> tokens = kValidTokens;
  tokens[13] = "2000";
  tokens[14] = "5";
  tokens[15] = "3";
  const RunResult run = runWith(join(tokens, "\n"));
  const std::vector<std::string> out = lines(run.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "Simulation month setting is wrong");
  EXPECT_EQ(out.size(), 15u);
  EXPECT_EQ(run.status, 1);
}

TEST(StartUp, DerivedSubStepsTruncate) {
  struct Case {
    int timeStep, subSteps;
  };
  // subSteps is inputInterval / timeStep with the remainder dropped: 3600 / 7 = 514.28 gives 514,
  // and 3600 / 1000 = 3.6 gives 3.
  for (const Case& k : {Case{7, 514}, Case{60, 60}, Case{3600, 1}, Case{1000, 3}}) {
    TempDir dir;
    std::vector<std::string> tokens = kValidTokens;
    tokens[16] = std::to_string(k.timeStep);
    writeText(dir / "param.dat", join(tokens, " "));
    RunParameters params;
    std::string error;
    ASSERT_TRUE(loadRunParameters((dir / "param.dat").string(), params, error)) << error;
    EXPECT_EQ(params.subSteps, k.subSteps);
    EXPECT_EQ(params.swLat, 35.0f);
    EXPECT_EQ(params.weight, 0.6);
  }
}

// A float field is parsed as a float: going through a double first rounds
// twice and can land on the other neighbour.
TEST(StartUp, FloatsAreParsedInSinglePrecision) {
  // The exact midpoint between 1.0f and the next float is 1 + 2^-24 = 1.000000059604644775390625;
  // this string lies just above it. Parsed as a float it rounds up to the next float. Through a
  // double, the tiny excess is lost and the value is exactly the midpoint, which the conversion to
  // float rounds to even, giving 1.0f.
  const std::string justAboveHalfway = "1.0000000596046447753906250001";
  float parsed = 0.0f;
  ASSERT_TRUE(parseFloat(justAboveHalfway, parsed));
  EXPECT_EQ(parsed, std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(static_cast<float>(std::stod(justAboveHalfway)), 1.0f);
}

}  // namespace
