// Inputs opened only when regular, never blocking; outputs committed as sets.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/console.h"
#include "base/safe_files.h"
#include "test_support.h"

using namespace kinflow;

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeText;
namespace fs = std::filesystem;

std::string refusalOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return "";
}

TEST(SafeInput, OnlyRegularFilesAreRead) {
  TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (dir / "folder").string();
  fs::create_directory(folder);
  writeText(dir / "plain", "abc\n");
  const std::string link = (dir / "link").string();
  ASSERT_EQ(symlink((dir / "plain").c_str(), link.c_str()), 0);

  struct Case {
    std::string path;
    std::string line;  // empty: read
  } cases[] = {
      {fifo, fifo + ": is not a regular file"},  // returns at once: no writer needed
      {folder, folder + ": is not a regular file"},
      {(dir / "none").string(), "Gauge file x cannot be opened: No such file or directory"},
      {link, ""},  // a link to a regular file is read like the file
      {(dir / "plain").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes;
    const std::string line = refusalOf([&] { bytes = readInputOrStop(c.path, "Gauge file x"); });
    EXPECT_EQ(line, c.line);
    if (c.line.empty()) {
      EXPECT_EQ(bytes, "abc\n");
    }
  }
  InputFile file;
  std::FILE* stream = openInputStream(fifo, file);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(file.kind, InputFile::kNotRegular);
}

TEST(SafeOutput, SetIsRenamedOnlyWhenWhole) {
  TempDir dir;
  const std::string a = (dir / "a.bin").string(), b = (dir / "b.txt").string();
  writeText(a, "old a");
  writeText(b, "old b");
  {
    OutputSet set;
    const std::size_t fa = set.add(a);
    const std::size_t fb = set.add(b);
    set.write(fa, "new a");
    EXPECT_EQ(readFile(a), "old a");  // nothing under a real name yet
    EXPECT_EQ(readFile(dir / ".a.bin.tmp"), "new a");
    set.write(fb, std::string("new b"));
    set.commit();
  }
  EXPECT_EQ(readFile(a), "new a");
  EXPECT_EQ(readFile(b), "new b");
  EXPECT_FALSE(fs::exists(dir / ".a.bin.tmp"));
  EXPECT_FALSE(fs::exists(dir / ".b.txt.tmp"));
}

TEST(SafeOutput, AbandonedSetLeavesOldFilesWhole) {
  TempDir dir;
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  writeText(a, "old a");
  writeText(b, "old b");
  fs::create_directory(dir / "c");
  const std::string line = refusalOf([&] {
    OutputSet set;
    set.write(set.add(a), "new a");
    set.write(set.add(b), "new b");
    set.add((dir / "c").string(), "Result file");  // a directory stands there
    set.commit();
  });
  EXPECT_EQ(line, "Result file " + (dir / "c").string() + " cannot be written: Is a directory");
  EXPECT_EQ(readFile(a), "old a");
  EXPECT_EQ(readFile(b), "old b");
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST(SafeOutput, LinksAreNeverFollowedAndLeftoversReplaced) {
  TempDir dir;
  writeText(dir / "outside", "keep");
  // A link at the temporary name (planted, or left by someone) and a link at
  // the name itself: neither target is touched.
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / ".x.tmp").c_str()), 0);
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "y").c_str()), 0);
  writeText(dir / ".z.tmp", "leftover of a killed run");
  writeOutputFile((dir / "x").string(), "x");
  writeOutputFile((dir / "y").string(), "y");
  writeOutputFile((dir / "z").string(), "z");
  EXPECT_EQ(readFile(dir / "outside"), "keep");
  EXPECT_EQ(readFile(dir / "x"), "x");
  EXPECT_EQ(readFile(dir / "y"), "y");
  EXPECT_FALSE(fs::is_symlink(dir / "y"));
  EXPECT_FALSE(fs::exists(dir / ".z.tmp"));
}

TEST(SafeOutput, FullDiskNamesTheReasonAndKeepsTheOldFile) {
  TempDir dir;
  const fs::path small = dir / "small";
  fs::create_directory(small);
  if (geteuid() != 0 || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
  }
  writeText(small / "f", "old");
  const std::string path = (small / "f").string();
  const std::string line =
      refusalOf([&] { writeOutputFile(path, std::string(1 << 20, 'x'), "Output"); });
  EXPECT_EQ(line, "Output " + path + " cannot be written: No space left on device");
  EXPECT_EQ(readFile(small / "f"), "old");
  EXPECT_FALSE(fs::exists(small / ".f.tmp"));
  umount(small.c_str());
}

}  // namespace
