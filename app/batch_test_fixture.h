#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"
#include "testing/captured_output.h"
#include "testing/file_contents.h"
#include "testing/program_run.h"
#include "testing/temporary_directory.h"
#include "testing/temporary_files_place.h"

namespace iso2tlv {

namespace fs = std::filesystem;

inline std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// Every file under the directory with what it holds, and every directory
// with nothing: what a run that writes nothing leaves as it was.
inline std::map<std::string, std::string> filesIn(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
    files[fs::relative(entry.path(), directory).generic_string()] =
        entry.is_regular_file() ? readFile(entry.path()) : "";
  return files;
}

inline constexpr std::string_view workedExample =
    "%\r\nG90 G00 X0 Y0\r\nZ-2\r\nG01 X3 Y4\r\nX4 Y4\r\nX6 Y4\r\nM30\r\n";
inline constexpr std::string_view workedExampleBore =
    "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n"
    "Z5F1000\r\nX3Y4\r\nZ-2F100\r\n"
    "Z5F1000\r\nX6Y4\r\nZ-2F100\r\n"
    "Z5F1000\r\nM30\r\n\x03\r\n";


// The bore circles the picture holds.
inline int boreCircles(const std::string& svg) {
  int count = 0;
  for (std::size_t at = 0; (at = svg.find("<circle class=\"bore\"", at)) != std::string::npos; ++at)
    ++count;
  return count;
}


struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs batch mode in this process, in a fresh directory, with standard
// output and standard error caught in files outside it.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(work()); }

  fs::path work() const { return root_ / "work"; }
  std::string path(std::string_view name) const { return (work() / name).string(); }

  // appendToOutput hands batch mode a standard output that it appends to.
  Outcome run(const std::vector<std::string>& arguments, bool appendToOutput = false) {
    const fs::path outPath = root_ / "stdout";
    const fs::path errPath = root_ / "stderr";
    int exitCode = 0;
    {
      CapturedOutput captured(outPath, errPath, appendToOutput);
      exitCode = runBatch(arguments);
    }
    return {exitCode, readFile(outPath), readFile(errPath)};
  }

  struct FailureCase {
    std::string name;
    std::vector<std::string> arguments;  // after -s2
    std::string error;                   // the file and the reason
  };

  // Each case fails naming its file and reason and leaves the existing
  // targets PART.tlv and DIR.tlv as they were, and nothing in the directory
  // but the names given.
  void expectFailures(const std::vector<FailureCase>& cases, const std::set<std::string>& names) {
    const std::string oldTarget = "old bore program\r\n";
    for (const FailureCase& c : cases) {
      writeFile(path("PART.tlv"), oldTarget);
      writeFile(path("DIR.tlv"), oldTarget);
      std::vector<std::string> arguments = {"-s2"};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      const Outcome result = run(arguments);
      EXPECT_EQ(result.exitCode, 1) << c.name;
      EXPECT_EQ(result.err, "iso2tlv: " + c.error + "\n") << c.name;
      EXPECT_EQ(result.out, "") << c.name;
      EXPECT_EQ(readFile(path("PART.tlv")), oldTarget) << c.name;
      EXPECT_EQ(readFile(path("DIR.tlv")), oldTarget) << c.name;
      EXPECT_EQ(namesIn(work()), names) << c.name;
    }
  }

  struct RefusalCase {
    std::string name;
    std::vector<std::string> sources;
    std::string error;  // the usage error
  };

  // Each run of the sources (with -s2) is refused as a wrong command line
  // before anything is written: every file stays as it was and none is
  // added.
  void expectRefusals(const std::vector<RefusalCase>& cases) {
    const std::map<std::string, std::string> before = filesIn(work());
    for (const RefusalCase& c : cases) {
      std::vector<std::string> arguments = {"-s2"};
      arguments.insert(arguments.end(), c.sources.begin(), c.sources.end());
      const Outcome result = run(arguments);
      EXPECT_EQ(result.exitCode, 2) << c.name;
      EXPECT_EQ(result.err, "iso2tlv: " + c.error + "\nTry 'iso2tlv --help'.\n") << c.name;
      EXPECT_EQ(result.out, "") << c.name;
      EXPECT_EQ(filesIn(work()), before) << c.name;
    }
  }

  TemporaryDirectory temporary_;
  const fs::path root_ = temporary_.path();
};

// With the temporary files, where a bore program for standard output is
// gathered first, in a directory of the test's own.
class StandardOutputTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    fs::create_directory(root_ / "tmp");
  }

  TemporaryFilesPlace temporaryFiles_{root_ / "tmp"};
};

// The program as a user starts it, in the directory of its files.
class ProgramTest : public BatchTest {
 protected:
  // Standard output goes to the named file; out is what it then holds.
  Outcome start(const std::vector<std::string>& arguments, const fs::path& output = {}) {
    writeFile(root_ / "stdout", "");
    const int exitCode = runProgram(program(), arguments, work(),
                                    output.empty() ? root_ / "stdout" : output, root_ / "stderr");
    return {exitCode, readFile(root_ / "stdout"), readFile(root_ / "stderr")};
  }

  // A run of the program and what it must give.
  struct Run {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
    std::string err;
  };

  void expectRun(const Run& run) {
    const Outcome result = start(run.arguments);
    const std::string named = ::testing::PrintToString(run.arguments);
    EXPECT_EQ(result.exitCode, run.exitCode) << named;
    EXPECT_EQ(result.out, run.out) << named;
    EXPECT_EQ(result.err, run.err) << named;
  }

  // Named from the test's own directory where the build gives only the
  // program's file name.
  static fs::path program() { return fs::absolute(ISO2TLV_PROGRAM); }
};

}  // namespace iso2tlv
