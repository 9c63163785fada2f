// Properties of generated cases, checked from the files alone: the layout
// kinflow reads, a loop-free D8 network whose flowAcc is the true upstream
// count, one river number per basin, and determinism per seed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Row and column offsets indexed by a flowDir code: 0 stays put, and 1 to 8 step clockwise from
// north (1 north, 2 north-east, 3 east, ..., 8 north-west), with row 0 the northern row as
// readRaster lays the grid out. The test checks that each code is in 0..8 before indexing these.
constexpr int kDRow[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kDCol[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};

// A scratch directory named by tag and process id, so parallel test processes do not share it. It
// is emptied on construction, in case an earlier run with the same pid left it behind, and removed
// with its contents on destruction, which also happens when an ASSERT leaves a test early.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    path_ =
        fs::temp_directory_path() / ("kinflow-gencase-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The generator's exit code (-1 when it did not exit normally, as when a signal ended it) and
// everything it wrote to stdout and stderr together.
struct RunResult {
  int status;
  std::string stdoutText;
};

// With `classic` (the suite's cases), today's physics and no kinflow.toml.
RunResult generate(const fs::path& out, const std::string& args, bool classic = true) {
  // The log sits beside `out`, not inside it, and is deleted once read, so it never counts among
  // the case's files.
  const fs::path log = out.string() + ".log";
  // The executable and output paths are single-quoted for the shell; `args` is left unquoted so
  // the shell splits it into separate options.
  const std::string command = std::string("'") + GENCASE_EXE + (classic ? "' --classic" : "'") +
                              " --out '" + out.string() + "' " + args + " > '" + log.string() +
                              "' 2>&1";
  // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode below.
  const int raw = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(log);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// Reads the whole file as raw bytes; a file that does not exist yields an empty string, which the
// settings test relies on for the classic case.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Raster back into a row-major grid with row 0 north; the file stores the
// southernmost row first.
template <typename T>
std::vector<T> readRaster(const fs::path& path, int rows, int cols) {
  // Each cell is 4 bytes, little-endian. A size mismatch is only an EXPECT, so the loop also stops
  // at the end of the bytes; callers check HasFailure before using the grid.
  const std::string bytes = readBytes(path);
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(rows) * cols * 4) << path;
  std::vector<T> grid(static_cast<std::size_t>(rows) * cols);
  for (std::size_t k = 0; k < grid.size() && 4 * k + 4 <= bytes.size(); ++k) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * k;
    // Assembling the bytes by shifts gives the same value on any host byte order; memcpy then
    // reinterprets the bits as T (float or int32).
    const std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
    // With rows 3 and cols 2, bytes k = 0 and 1 (the file's first, southern row) land in grid row
    // 2, and k = 4 lands in grid row 0.
    const int row = rows - 1 - static_cast<int>(k) / cols;
    std::memcpy(&grid[static_cast<std::size_t>(row) * cols + k % cols], &bits, 4);
  }
  return grid;
}

std::vector<std::string> tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// Returns the integer after "label: " in the generator's output, or -1 when the label is absent,
// so a comparison with a real count then fails. std::stoll throws if no number follows the label.
long long summaryValue(const std::string& summary, const std::string& label) {
  const auto at = summary.find(label + ": ");
  if (at == std::string::npos) return -1;
  return std::stoll(summary.substr(at + label.size() + 2));
}

// One generated case. The seed, river-cell mode ("all" or "streams") and selection ("all" or
// "some") are kept as text because they go straight onto the command line.
struct Shape {
  int rows, cols;
  const char* seed;
  const char* riverCells;
  const char* select;
};

// Keeps the discovered test names free of addresses.
void PrintTo(const Shape& s, std::ostream* os) {
  *os << s.rows << "x" << s.cols << " seed " << s.seed << " " << s.riverCells << " " << s.select;
}

class GeneratedCase : public ::testing::TestWithParam<Shape> {};

TEST_P(GeneratedCase, NetworkAndFilesAreConsistent) {
  const Shape s = GetParam();
  TempDir tmp("net");
  const fs::path dir = tmp.path() / "case";
  const RunResult run =
      generate(dir, "--rows " + std::to_string(s.rows) + " --cols " + std::to_string(s.cols) +
                        " --seed " + s.seed + " --river-cells " + s.riverCells + " --select " +
                        s.select + " --forcing-cell 4 --stream-threshold 5");
  ASSERT_EQ(run.status, 0) << run.stdoutText;
  EXPECT_TRUE(fs::is_directory(dir / "output"));

  // param.dat holds 23 whitespace-separated values. Values 1 and 2 are the column and row counts,
  // and values 5 to 8 are the forcing grid's column count, row count and steps.
  const auto param = tokens(readBytes(dir / "param.dat"));
  ASSERT_EQ(param.size(), 23u);
  ASSERT_EQ(std::stoi(param[1]), s.cols);
  ASSERT_EQ(std::stoi(param[2]), s.rows);
  // The forcing grid covers the topography grid.
  const double cellDeg = 3.0 * std::stoi(param[0]) / 3600.0;
  const int inCol = std::stoi(param[5]), inRow = std::stoi(param[6]);
  const double lonRes = std::stod(param[7]), latRes = std::stod(param[8]);
  // The forcing grid's first cell centre minus half a step must lie no further east (or north)
  // than values 3 and 4. The 1e-6 allows for rounding in the printed decimals.
  EXPECT_LE(std::stod(param[9]) - lonRes / 2, std::stod(param[3]) + 1e-6);
  EXPECT_LE(std::stod(param[10]) - latRes / 2, std::stod(param[4]) + 1e-6);
  // The forcing grid's extent, cells times step, must reach at least as far as the topography's
  // extent, cells times cellDeg.
  EXPECT_GE(inCol * lonRes, s.cols * cellDeg - 1e-6);
  EXPECT_GE(inRow * latRes, s.rows * cellDeg - 1e-6);

  const int R = s.rows, C = s.cols;
  const auto dem = readRaster<float>(dir / "topoData/modDem.bin", R, C);
  const auto dir8 = readRaster<std::int32_t>(dir / "topoData/flowDir.bin", R, C);
  const auto acc = readRaster<std::int32_t>(dir / "topoData/flowAcc.bin", R, C);
  const auto num = readRaster<std::int32_t>(dir / "topoData/riverNum.bin", R, C);
  // Stops here if any raster had the wrong size, so later checks never run on a partly zero grid.
  ASSERT_FALSE(HasFailure());

  // A cell on the first or last row or column. downstream gives -1 when the step leaves the grid,
  // and gives the cell itself for code 0.
  auto border = [&](int i) { return i / C == 0 || i % C == 0 || i / C == R - 1 || i % C == C - 1; };
  auto downstream = [&](int i) {
    const int code = dir8[i];
    const int r = i / C + kDRow[code], c = i % C + kDCol[code];
    return (r < 0 || c < 0 || r >= R || c >= C) ? -1 : r * C + c;
  };

  // Interior cells drain to a strictly lower neighbour; border cells leave the grid.
  for (int i = 0; i < R * C; ++i) {
    // The range is asserted before downstream indexes kDRow and kDCol with the code.
    ASSERT_GE(dir8[i], 0) << i;
    ASSERT_LE(dir8[i], 8) << i;
    // A border cell may have no outflow or drain out of the grid, but never into it. An interior
    // cell must drain to a strictly lower DEM cell, and the accumulation must strictly rise along
    // that step.
    if (border(i)) {
      EXPECT_TRUE(dir8[i] == 0 || downstream(i) < 0) << "border cell " << i << " drains inwards";
    } else {
      ASSERT_NE(dir8[i], 0) << "interior cell " << i << " has no outflow";
      EXPECT_LT(dem[downstream(i)], dem[i]) << i;
      EXPECT_GT(acc[downstream(i)], acc[i]) << i;
    }
  }

  // Walk every path to its border outlet: no loops, and the visits give the
  // true upstream count of every cell.
  std::vector<int> count(R * C, 0), outlet(R * C, -1);
  // Each cell adds one to every cell on its path, itself and its border outlet included, so count
  // ends as the cell's own upstream count. For a chain a to b to an outlet o, count is 1, 2 and 3.
  // A path without loops visits fewer than R*C cells, so reaching that bound means a loop.
  for (int i = 0; i < R * C; ++i) {
    int j = i, steps = 0;
    while (true) {
      ++count[j];
      if (border(j)) break;
      j = downstream(j);
      ASSERT_LT(++steps, R * C) << "loop from cell " << i;
    }
    outlet[i] = j;
  }
  for (int i = 0; i < R * C; ++i) EXPECT_EQ(acc[i], count[i]) << i;

  // One river number per basin, a different one for every basin.
  std::map<int, int> numberOfOutlet, outletOfNumber;
  // Cells numbered 0 or below are not on a river. emplace keeps the first pairing it sees, so a
  // later mismatch shows either a basin with two numbers or a number shared by two outlets.
  for (int i = 0; i < R * C; ++i) {
    if (num[i] <= 0) continue;
    const auto [it, fresh] = numberOfOutlet.emplace(outlet[i], num[i]);
    EXPECT_EQ(it->second, num[i]) << "two numbers in the basin of cell " << i;
    const auto [jt, freshNumber] = outletOfNumber.emplace(num[i], outlet[i]);
    EXPECT_EQ(jt->second, outlet[i]) << "number " << num[i] << " spans two basins";
  }
  for (int i = 0; i < R * C; ++i) {
    if (border(i)) continue;
    // A river cell is either any interior cell (river cells "all") or one whose accumulation
    // passes the --stream-threshold of 5 given above.
    const bool river = std::string(s.riverCells) == "all" || acc[i] > 5;
    EXPECT_EQ(num[i] > 0, river) << i;
  }

  // River list: six integers and two reals per line, listed numbers exist.
  std::set<int> listed;
  // Every line must have eight tokens, the first six written as plain integers. The first token
  // names a river that appears in riverNum.bin, and no river may be listed twice.
  std::istringstream list(readBytes(dir / "topoData/riverNumList.dat"));
  for (std::string line; std::getline(list, line);) {
    const auto t = tokens(line);
    ASSERT_EQ(t.size(), 8u) << line;
    for (int f = 0; f < 6; ++f)
      EXPECT_EQ(t[f].find_first_not_of("-0123456789"), std::string::npos) << line;
    EXPECT_TRUE(listed.insert(std::stoi(t[0])).second) << "listed twice: " << line;
    EXPECT_TRUE(outletOfNumber.count(std::stoi(t[0]))) << "no such river: " << line;
  }
  const std::size_t rivers = outletOfNumber.size();
  ASSERT_GT(rivers, 0u);
  // With "some", half the rivers rounded up are listed, so 5 rivers give 3 and 4 give 2.
  if (std::string(s.select) == "all") {
    EXPECT_EQ(listed.size(), rivers);
  } else {
    EXPECT_EQ(listed.size(), (rivers + 1) / 2);
  }

  // The summary figures the benchmark relies on.
  long long selected = 0;
  // levels gathers the distinct positive accumulations. selected counts interior cells on a listed
  // river with positive accumulation. Both must match the figures the generator prints.
  std::set<int> levels;
  for (int i = 0; i < R * C; ++i) {
    if (acc[i] > 0) levels.insert(acc[i]);
    if (!border(i) && listed.count(num[i]) && acc[i] > 0) ++selected;
  }
  EXPECT_EQ(summaryValue(run.stdoutText, "selected cells"), selected) << run.stdoutText;
  EXPECT_EQ(summaryValue(run.stdoutText, "levels"), static_cast<long long>(levels.size()));
}

// The 3x3 shape has a single interior cell. The name generator turns each shape into a readable
// test name such as 20x30_seed1_all_all.
INSTANTIATE_TEST_SUITE_P(Shapes, GeneratedCase,
                         ::testing::Values(Shape{20, 30, "1", "all", "all"},
                                           Shape{20, 30, "7", "streams", "some"},
                                           Shape{31, 17, "42", "all", "some"},
                                           Shape{3, 3, "5", "all", "all"},
                                           Shape{12, 40, "99", "streams", "all"}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           const Shape& s = info.param;
                           return std::to_string(s.rows) + "x" + std::to_string(s.cols) + "_seed" +
                                  s.seed + "_" + s.riverCells + "_" + s.select;
                         });

// Runs a and b with the same seed and c with another. Every regular file of a is compared byte for
// byte with the file at the same relative path in b.
TEST(GencaseDeterminism, SameSeedSameBytesOtherSeedOtherDem) {
  TempDir tmp("seed");
  const std::string args = "--rows 20 --cols 30 --months 2 --select some";
  ASSERT_EQ(generate(tmp.path() / "a", args + " --seed 3").status, 0);
  ASSERT_EQ(generate(tmp.path() / "b", args + " --seed 3").status, 0);
  ASSERT_EQ(generate(tmp.path() / "c", args + " --seed 4").status, 0);

  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tmp.path() / "a")) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), tmp.path() / "a");
    EXPECT_EQ(readBytes(entry.path()), readBytes(tmp.path() / "b" / rel)) << rel;
    ++files;
  }
  EXPECT_EQ(files, 8);  // param, river list, four rasters, two forcing months
  EXPECT_NE(readBytes(tmp.path() / "a/topoData/modDem.bin"),
            readBytes(tmp.path() / "c/topoData/modDem.bin"));
}

// By default all rain is routed: every interior cell carries its basin's number.
TEST(GencaseDefaults, EveryInteriorCellIsOnARiver) {
  // Only interior rows 1 to 10 and columns 1 to 13 are checked, since border cells drain out of
  // the grid.
  TempDir tmp("default");
  const fs::path dir = tmp.path() / "case";
  ASSERT_EQ(generate(dir, "--rows 12 --cols 15 --seed 9").status, 0);
  const auto num = readRaster<std::int32_t>(dir / "topoData/riverNum.bin", 12, 15);
  for (int r = 1; r < 11; ++r) {
    for (int c = 1; c < 14; ++c) EXPECT_GT(num[r * 15 + c], 0) << "row " << r << ", column " << c;
  }
}

TEST(GencaseForcing, MonthsCrossTheYearEndAndFebruaryHas28Days) {
  TempDir tmp("rain");
  const fs::path dir = tmp.path() / "case";
  ASSERT_EQ(generate(dir,
                     "--rows 10 --cols 14 --forcing-cell 3 --start-year 2003 --start-month 12 "
                     "--months 3")
                .status,
            0);
  const auto param = tokens(readBytes(dir / "param.dat"));
  ASSERT_EQ(param.size(), 23u);
  // Values 12 to 15 are the start year, end year, start month and end month: December 2003 through
  // February 2004.
  EXPECT_EQ(param[12] + " " + param[13] + " " + param[14] + " " + param[15], "2003 2004 12 2");
  const int inCol = std::stoi(param[5]), inRow = std::stoi(param[6]);
  EXPECT_EQ(inCol, 5);
  EXPECT_EQ(inRow, 4);

  // February 2004 is expected to have 28 days here, as the test's name says, even though 2004 is a
  // Gregorian leap year.
  const std::map<std::string, int> days = {{"200312", 31}, {"200401", 31}, {"200402", 28}};
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "input"), fs::directory_iterator()), 3);
  for (const auto& [month, n] : days) {
    const std::string bytes = readBytes(dir / "input" / (month + "_rain.bin"));
    // Each month holds one frame per hour of inRow*inCol four-byte floats: for example 31 * 24 * 4
    // * 5 * 4 bytes for December.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(n) * 24 * inRow * inCol * 4) << month;
    std::vector<float> v(bytes.size() / 4);
    // Unlike readRaster, the values are copied in host byte order.
    std::memcpy(v.data(), bytes.data(), bytes.size());
    float lo = v[0], hi = v[0];
    for (float x : v) {
      ASSERT_TRUE(std::isfinite(x) && x >= 0.0f) << month;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    // lo and hi start from v[0], so the minimum shows that some rain fell on every cell and hour,
    // and the maximum shows that a storm passed.
    EXPECT_GT(lo, 0.0f) << "background rain everywhere";
    EXPECT_GT(hi, 1.0f) << "a storm crossed the grid in " << month;
  }
}

TEST(GencaseOptions, RejectsBadInput) {
  TempDir tmp("opts");
  for (const std::string args :
       {"--rows 2", "--select none", "--start-month 13", "--months 0", "--rows x", "--bogus 1"}) {
    EXPECT_NE(generate(tmp.path() / "case", args).status, 0) << args;
  }
  // Run directly rather than through generate, which always adds --out.
  const std::string command = std::string("'") + GENCASE_EXE + "' --rows 5 > /dev/null 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0) << "--out is required";
}

}  // namespace

namespace {

// Beyond the file-size limit a write fails and is reported; the signal does
// not end the program with no message.
TEST(GencaseWrites, FileSizeLimitIsAnErrorNotASignal) {
  TempDir tmp("ulimit");
  const fs::path out = tmp.path() / "case";
  const fs::path log = tmp.path() / "log";
  // 8000-byte rasters fit under 20 blocks of 512 bytes; a month of forcing does not.
  const std::string command = "ulimit -f 20 && '" + std::string(GENCASE_EXE) +
                              "' --classic --out '" + out.string() +
                              "' --rows 40 --cols 50 --months 1 >'" + log.string() + "' 2>&1";
  // With the limit exceeded, the write must come back as an error. If it did not, SIGXFSZ would
  // end the process and WIFEXITED would be false.
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  // Only the first log line is checked, and it must name the first forcing month, the first file
  // too large for the limit.
  EXPECT_EQ(line, "kinflow-gencase: " + (out / "input" / "200001_rain.bin").string() +
                      " cannot be written: File too large");
  // The case is one set: nothing of it under a real name.
  for (const char* name : {"param.dat", "topoData/modDem.bin", "topoData/riverNumList.dat"}) {
    EXPECT_FALSE(fs::exists(out / name)) << name;
  }
}

}  // namespace

namespace {

// A disk too small for the case: the line names the file and the system's
// reason, and no file of the case stands under its name.
TEST(GencaseWrites, FullDiskNamesTheReasonAndLeavesNoFile) {
  // The 64 KiB tmpfs cannot hold a 60x80 case, whose rasters alone are 19200 bytes each.
  TempDir tmp("full");
  const fs::path small = tmp.path() / "small";
  fs::create_directories(small);
  // Mounting needs root. Without it the test is skipped rather than failed.
  if (geteuid() != 0 ||
      std::system(
          ("mount -t tmpfs -o size=64k tmpfs '" + small.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
  }
  const fs::path log = tmp.path() / "log";
  const int raw = std::system(("'" + std::string(GENCASE_EXE) + "' --classic --out '" +
                               (small / "case").string() + "' --rows 60 --cols 80 --months 1 >'" +
                               log.string() + "' 2>&1")
                                  .c_str());
  bool anyFile = false;
  // The scan must come before umount: afterwards the mount point would show only the empty
  // directory beneath it.
  for (const auto& e : fs::recursive_directory_iterator(small))
    anyFile = anyFile || e.is_regular_file();
  // Unmounted before the checks and before TempDir removes the tree.
  std::system(("umount '" + small.string() + "'").c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  const std::string text = readBytes(log);
  EXPECT_NE(text.find(" cannot be written: No space left on device\n"), std::string::npos) << text;
  EXPECT_FALSE(anyFile);
}

// Killed before each rename of its commit over a case generated with other
// options: param.dat, which the tools read to find the case, is always there,
// and every file of the case under its name is of one generation.
TEST(GencaseWrites, KilledBeforeAnyRenameLeavesNoMixOfTwoCases) {
  // Every file of the older case differs from the newer one (checked below), so each file found in
  // `out` can be traced to exactly one generation.
  TempDir dir("killed");
  const fs::path out = dir.path() / "case";
  const fs::path older = dir.path() / "older", newer = dir.path() / "newer";
  const std::string oldArgs = "--rows 12 --cols 14 --months 2 --seed 1";
  const std::string newArgs = "--rows 12 --cols 14 --months 2 --seed 2 --time-step 300";
  ASSERT_EQ(generate(older, oldArgs).status, 0);
  ASSERT_EQ(generate(newer, newArgs).status, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(newer)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), newer).string());
  }
  ASSERT_EQ(names.size(), 8u);  // four rasters, the river list, two months, param.dat
  for (const std::string& name : names)
    ASSERT_NE(readBytes(older / name), readBytes(newer / name)) << name;
  bool completed = false;
  // Round n restores the older case, then has the preloaded library stop the generator at its n-th
  // rename. The loop ends on the first run that completes, that is, once n passes the number of
  // renames; n below 20 bounds it.
  for (int n = 1; !completed; ++n) {
    SCOPED_TRACE("killed before rename " + std::to_string(n));
    ASSERT_LT(n, 20);
    fs::remove_all(out);
    fs::copy(older, out, fs::copy_options::recursive);
    setenv("LD_PRELOAD", STOP_AT_RENAME_LIB, 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan != nullptr ? asan : "";
    // verify_asan_link_order=0 lets sanitizer builds accept a preloaded library placed ahead of
    // the ASan runtime.
    setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
    setenv("STOP_AT_RENAME", std::to_string(n).c_str(), 1);
    const RunResult run = generate(out, newArgs);
    // The environment is restored right after the run, so the preload and stop point reach neither
    // the next round's copy nor later tests.
    unsetenv("LD_PRELOAD");
    unsetenv("STOP_AT_RENAME");
    setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    completed = run.status == 0;
    ASSERT_TRUE(fs::exists(out / "param.dat"));
    int old = 0, fresh = 0;
    for (const std::string& name : names) {
      if (!fs::exists(out / name)) continue;
      const std::string bytes = readBytes(out / name);
      old += bytes == readBytes(older / name);
      fresh += bytes == readBytes(newer / name);
      EXPECT_TRUE(bytes == readBytes(older / name) || bytes == readBytes(newer / name)) << name;
    }
    // Missing files are allowed, but the files present must all be old or all be new.
    EXPECT_TRUE(old == 0 || fresh == 0) << old << " old files beside " << fresh << " new ones";
  }
}

// By default the case carries kinflow.toml and its segments in param.dat
// too; --classic writes neither, and nothing else differs.
TEST(Gencase, WritesTheSettingsThatCloseTheBalanceUnlessClassic) {
  // The outputs are named default, classic and default-steps, so each run gets its own directory.
  struct Case {
    const char* args;
    bool classic;
    const char* spaceSteps;  // param.dat's 18th value
  } cases[] = {{"", false, "8"}, {"", true, "4"}, {"--space-steps 16", false, "16"}};
  const fs::path root =
      fs::temp_directory_path() / ("gencase_settings_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::string rasters;
  for (const Case& c : cases) {
    const fs::path out =
        root / (std::string(c.classic ? "classic" : "default") + (*c.args ? "-steps" : ""));
    const RunResult run = generate(out, std::string("--rows 20 --cols 20 ") + c.args, c.classic);
    ASSERT_EQ(run.status, 0) << run.stdoutText;
    std::istringstream param(readBytes(out / "param.dat"));
    std::vector<std::string> values;
    for (std::string v; param >> v;) values.push_back(v);
    ASSERT_EQ(values.size(), 23u);
    EXPECT_EQ(values[17], c.spaceSteps) << c.args;
    // Read before the classic check, because a missing kinflow.toml reads as an empty string.
    const std::string settings = readBytes(out / "kinflow.toml");
    if (c.classic) {
      EXPECT_FALSE(fs::exists(out / "kinflow.toml"));
      EXPECT_EQ(run.stdoutText.find("kinflow.toml"), std::string::npos);
    } else {
      for (const std::string& line :
           std::vector<std::string>{"scheme = \"nonlinear\"", "cell_extent = \"true\"",
                                    "spaceSteps = " + std::string(c.spaceSteps), "timeStep = 600",
                                    "start = \"steady\""}) {
        // Each setting is searched with a newline on both sides, so it must stand as a whole line.
        EXPECT_NE(settings.find("\n" + line + "\n"), std::string::npos) << line << "\n" << settings;
      }
      EXPECT_NE(run.stdoutText.find(
                    "\nkinflow.toml: the nonlinear scheme, the true cell extent, spaceSteps " +
                    std::string(c.spaceSteps) + ", timeStep 600 and the steady start\n"),
                std::string::npos)
          << run.stdoutText;
    }
    std::string these;
    for (const char* f :
         {"topoData/modDem.bin", "topoData/flowDir.bin", "topoData/flowAcc.bin",
          "topoData/riverNum.bin", "topoData/riverNumList.dat", "input/200001_rain.bin"}) {
      these += readBytes(out / f);
    }
    // The first case's six data files are the reference; each later case must match them exactly,
    // so --classic and --space-steps change only param.dat and kinflow.toml.
    if (rasters.empty()) rasters = these;
    EXPECT_EQ(these, rasters) << c.args;
  }
  fs::remove_all(root);
}

}  // namespace
