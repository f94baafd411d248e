#include "app/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "app/batch_options.h"
#include "testing/failing_allocations.h"
#include "testing/file_contents.h"
#include "testing/file_size_limit.h"
#include "testing/temporary_directory.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- parsing

struct GoodCommandLine {
  std::vector<std::string_view> arguments;
  float step;
  std::string safety, feed, rapid;
  std::optional<std::string> output;
  bool quiet;
  std::vector<std::string> sources;
};

TEST(ParseCommandLine, TakesOptionsInTheUsualForms) {
  using Sources = std::vector<std::string>;
  const std::optional<std::string> none;
  const std::vector<GoodCommandLine> cases = {
      {{"-s", "2", "a.iso"}, 2, "5", "100", "1000", none, false, Sources{"a.iso"}},
      {{"--step=2", "a.iso"}, 2, "5", "100", "1000", none, false, Sources{"a.iso"}},
      {{"--step", "2.5", "a.iso"}, 2.5f, "5", "100", "1000", none, false, Sources{"a.iso"}},
      {{"-s2", "a.iso"}, 2, "5", "100", "1000", none, false, Sources{"a.iso"}},
      {{"-qs2", "a.iso"}, 2, "5", "100", "1000", none, true, Sources{"a.iso"}},
      {{"-qs", "2", "a.iso"}, 2, "5", "100", "1000", none, true, Sources{"a.iso"}},
      // --st is both --step and --strict.
      {{"--ste=.5", "--qu", "a.iso"}, 0.5f, "5", "100", "1000", none, true, Sources{"a.iso"}},
      // Options may follow the sources; "--" ends them, and "-" is a name.
      {{"a", "-s2", "b"}, 2, "5", "100", "1000", none, false, Sources{"a", "b"}},
      {{"-s2", "--", "-x", "--step=3"}, 2, "5", "100", "1000", none, false,
       Sources{"-x", "--step=3"}},
      {{"-s2", "-"}, 2, "5", "100", "1000", none, false, Sources{"-"}},
      // A value is taken as the next argument even when it starts with "-".
      {{"-s", "-1", "a"}, -1, "5", "100", "1000", none, false, Sources{"a"}},
      // The texts are kept exactly as given.
      {{"-s2", "-z", "5.0", "-f080", "--rapid=+2000", "a"}, 2, "5.0", "080", "+2000", none, false,
       Sources{"a"}},
      {{"-s", "1E1", "-z", "&H10", "a"}, 10, "&H10", "100", "1000", none, false, Sources{"a"}},
      {{"-s2", "-o", "-", "a"}, 2, "5", "100", "1000", "-", false, Sources{"a"}},
      {{"--output=out/x.tlv", "-s2", "a"}, 2, "5", "100", "1000", "out/x.tlv", false,
       Sources{"a"}},
  };
  for (const GoodCommandLine& c : cases) {
    const std::string shown = ::testing::PrintToString(c.arguments);
    const CommandLine line = parseCommandLine(c.arguments);
    ASSERT_EQ(line.usageError, "") << shown;
    const BatchOptions& options = line.options;
    EXPECT_EQ(options.settings.step, c.step) << shown;
    EXPECT_EQ(options.settings.safetyHeightText, c.safety) << shown;
    EXPECT_EQ(options.settings.workingFeedText, c.feed) << shown;
    EXPECT_EQ(options.settings.rapidFeedText, c.rapid) << shown;
    EXPECT_EQ(options.outputName, c.output) << shown;
    EXPECT_EQ(options.quiet, c.quiet) << shown;
    EXPECT_EQ(options.sources, c.sources) << shown;
    EXPECT_FALSE(options.help || options.version) << shown;
  }
}

TEST(ParseCommandLine, TakesThePreviewsFileName) {
  EXPECT_EQ(parseCommandLine({"-s2", "a"}).options.previewName, std::nullopt);
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"-s2", "--preview", "p.svg", "a"},
        {"--preview=p.svg", "-s2", "-o", "-", "a"}, {"-s2", "a", "--prev", "p.svg"}}) {
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.usageError, "") << ::testing::PrintToString(arguments);
    EXPECT_EQ(line.options.previewName, "p.svg") << ::testing::PrintToString(arguments);
  }
}

TEST(ParseCommandLine, TakesTheCheckAndItsStepThatMayBeLeftOut) {
  const BatchOptions check = parseCommandLine({"--check", "a", "b"}).options;
  EXPECT_TRUE(check.check);
  EXPECT_FALSE(check.stepGiven);
  EXPECT_EQ(check.sources, (std::vector<std::string>{"a", "b"}));
  const CommandLine withStep = parseCommandLine({"--ch", "-s2", "-z10", "a"});
  EXPECT_EQ(withStep.usageError, "");
  EXPECT_TRUE(withStep.options.stepGiven);
  EXPECT_EQ(withStep.options.settings.safetyHeightText, "10");

  const BatchOptions conversion = parseCommandLine({"-ws2", "--strict", "a"}).options;
  EXPECT_TRUE(conversion.noWarnings && conversion.strict && conversion.stepGiven);
  EXPECT_FALSE(conversion.check);
  EXPECT_TRUE(parseCommandLine({"-s2", "--no-w", "a"}).options.noWarnings);
}

TEST(ParseCommandLine, HelpAndVersionStopTheParseWhereTheyStand) {
  EXPECT_TRUE(parseCommandLine({"--help"}).options.help);
  EXPECT_TRUE(parseCommandLine({"-qh", "--bogus"}).options.help);
  const CommandLine version = parseCommandLine({"-s", "abc", "--version"});
  EXPECT_FALSE(version.options.version);
  EXPECT_NE(version.usageError, "");
  EXPECT_TRUE(parseCommandLine({"--vers"}).options.version);
  EXPECT_TRUE(parseCommandLine({"-V"}).options.version);
}

struct BadCommandLine {
  std::vector<std::string_view> arguments;
  std::string usageError;
};

TEST(ParseCommandLine, NamesTheProblemOfABadCommandLine) {
  // The current directory's a.tlv, reached from its parent.
  const std::string viaParent = "../" + fs::current_path().filename().string() + "/a.tlv";
  const std::string fortyDigits(40, '7');
  const std::vector<BadCommandLine> cases = {
      {{"-s", "2,5", "a"}, "invalid value '2,5' for --step: ',5' is not part of the number"},
      {{"-s", "abc", "a"}, "invalid value 'abc' for --step: not a number"},
      {{"-s2", "-z", "1E39", "a"}, "invalid value '1E39' for --safety: too large"},
      {{"-s2", "--feed=1.", "-r", "5E", "a"},
       "invalid value '5E' for --rapid: no digits after the exponent letter"},
      // The reader takes no number of these; the dialogue would take 0.
      {{"-s", std::string_view(fortyDigits), "a"},
       "invalid value '" + fortyDigits + "' for --step: more than 18 digits"},
      {{"-s", "1E400", "a"}, "invalid value '1E400' for --step: the exponent is out of range"},
      {{"-s2", "-f", "1E307", "a"}, "invalid value '1E307' for --feed: the exponent is out of range"},
      {{"-s2", "-z", "&H10000", "a"}, "invalid value '&H10000' for --safety: more than 16 bits"},
      {{"-s2", "-r100mm", "a"}, "invalid value '100mm' for --rapid: 'mm' is not part of the number"},
      {{"-s2", "-f", "-", "a"}, "invalid value '-' for --feed: not a number"},
      {{"--step=", "a"}, "invalid value '' for --step: empty"},
      {{"-s", "", "a"}, "invalid value '' for --step: empty"},
      {{"-s", " 2", "a"}, "invalid value ' 2' for --step: begins with a blank"},
      {{"-s2", "-o", "", "a"}, "invalid value '' for --output: empty"},
      {{"a"}, "the step is required (--step MM)"},
      {{"-z5", "a", "b"}, "the step is required (--step MM)"},
      {{"-s2"}, "no source file given"},
      {{"-s2", "--"}, "no source file given"},
      {{"-s2", "--bogus", "a"}, "unrecognized option '--bogus'"},
      {{"-s2", "-x", "a"}, "invalid option -- 'x'"},
      {{"-s2q", "a"}, "invalid value '2q' for --step: 'q' is not part of the number"},
      {{"a", "-s"}, "option requires an argument -- 's'"},
      {{"a", "--step"}, "option '--step' requires an argument"},
      {{"-s2", "--quiet=yes", "a"}, "option '--quiet' doesn't allow an argument"},
      {{"--s=2", "a"}, "ambiguous option '--s'"},
      {{"--st=2", "a"}, "ambiguous option '--st'"},
      // The check writes nothing and prints every finding.
      {{"--check", "-o", "x.tlv", "a"}, "--check takes no --output"},
      {{"--check", "--preview", "p.svg", "a"}, "--check takes no --preview"},
      {{"--check", "-w", "a"}, "--check takes no --no-warnings"},
      {{"--check", "-s2", "--strict", "a"}, "--check takes no --strict"},
      {{"--check"}, "no source file given"},
      {{"-S", "a"}, "invalid option -- 'S'"},
      {{"-s2", "-o", "x.tlv", "a", "b"}, "--output takes one source only, 2 given"},
      {{"-s2", "--preview", "p.svg", "a", "b"}, "--preview takes one source only, 2 given"},
      {{"-s2", "--preview=", "a"}, "invalid value '' for --preview: empty"},
      {{"-s2", "--preview", "-", "a"},
       "invalid value '-' for --preview: the picture needs a file name"},
      {{"-s2", "--preview", "a.tlv", "a.iso"},
       "--preview names the bore program's own file 'a.tlv'"},
      {{"-s2", "-o", "x", "--pre=x", "a.iso"}, "--preview names the bore program's own file 'x'"},
      {{"-s2", "--preview", "./a.tlv", "a.iso"},
       "--preview names the bore program's own file './a.tlv'"},
      {{"-s2", "--preview", viaParent, "a.iso"},
       "--preview names the bore program's own file '" + viaParent + "'"},
      // Long only: no short form to shadow another option.
      {{"-s2", std::string_view("-\0", 2), "a"}, std::string("invalid option -- '\0'", 21)},
  };
  for (const BadCommandLine& c : cases)
    EXPECT_EQ(parseCommandLine(c.arguments).usageError, c.usageError)
        << ::testing::PrintToString(c.arguments);
}

// ------------------------------------------------------ converting files

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

constexpr std::string_view workedExample =
    "%\r\nG90 G00 X0 Y0\r\nZ-2\r\nG01 X3 Y4\r\nX4 Y4\r\nX6 Y4\r\nM30\r\n";
constexpr std::string_view workedExampleBore =
    "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n"
    "Z5F1000\r\nX3Y4\r\nZ-2F100\r\n"
    "Z5F1000\r\nX6Y4\r\nZ-2F100\r\n"
    "Z5F1000\r\nM30\r\n\x03\r\n";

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

  // stdoutFlags open the file standard output goes to, so a test can hand
  // the program one it appends to.
  Outcome run(std::vector<std::string> arguments, int stdoutFlags = O_TRUNC) {
    arguments.insert(arguments.begin(), "iso2tlv");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const fs::path outPath = root_ / "stdout";
    const fs::path errPath = root_ / "stderr";
    std::cout.flush();
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | stdoutFlags, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    const int exitCode = runBatch(static_cast<int>(arguments.size()), argv.data());
    std::cout.flush();
    std::cerr.flush();
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    return {exitCode, readFile(outPath), readFile(errPath)};
  }

  TemporaryDirectory temporary_;
  const fs::path root_ = temporary_.path();
};

TEST_F(BatchTest, ConvertsTheWorkedExampleByteForByte) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s", "2", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore);
  EXPECT_EQ(result.out, path("PART.iso") + " -> " + path("PART.tlv") + ": 7 lines, 2 bore points\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv"}));

  struct stat status {};
  ASSERT_EQ(stat(path("PART.tlv").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~currentUmask());
}

TEST_F(BatchTest, WritesTheEnteredTextsAsGivenAndQuietPrintsNothing) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-q", "--step=2", "-z", "5.0", "-f", "80", "-r2000", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readFile(path("PART.tlv")),
            "%\r\nG90 G00 X0 Y0\r\nZ-2\r\n"
            "Z5.0F2000\r\nX3Y4\r\nZ-2F80\r\n"
            "Z5.0F2000\r\nX6Y4\r\nZ-2F80\r\n"
            "Z5.0F2000\r\nM30\r\n\x03\r\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(BatchTest, ReplacesAnExistingTargetKeepingItsPermissions) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("OUT"), "old bore program\r\n");
  ASSERT_EQ(chmod(path("OUT").c_str(), 0640), 0);
  const Outcome result = run({"-s2", "-o", path("OUT"), path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(readFile(path("OUT")), workedExampleBore);
  EXPECT_FALSE(fs::exists(path("PART.tlv")));
  EXPECT_EQ(fs::status(path("OUT")).permissions(), fs::perms(0640));
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "OUT"}));
}

TEST_F(BatchTest, GoesOnWithTheOtherSourcesWhenOneFails) {
  writeFile(path("A.iso"), workedExample);
  writeFile(path("B.nc"), "G00 X1 Y1\r\n");
  const Outcome result = run({"-s2", path("A.iso"), path("MISSING.iso"), path("B.nc")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(readFile(path("A.tlv")), workedExampleBore);
  EXPECT_EQ(readFile(path("B.tlv")), "G00 X1 Y1\r\nZ5F1000\r\nM30\r\n\x03\r\n");
  EXPECT_EQ(result.err, "iso2tlv: " + path("MISSING.iso") + ": no such file\n" + path("B.nc") +
                            ": warning: no line holds a capital Z: all 1 line is copied as the "
                            "head, and the closing block follows the program's own end [no-z]\n");
  EXPECT_EQ(result.out, path("A.iso") + " -> " + path("A.tlv") + ": 7 lines, 2 bore points\n" +
                            path("B.nc") + " -> " + path("B.tlv") +
                            ": 1 line, 0 bore points, 1 warning\n");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"A.iso", "A.tlv", "B.nc", "B.tlv"}));
}

// Each failure names its file and reason, leaves an existing target as it
// was and no temporary file behind.
TEST_F(BatchTest, AFailedConversionLeavesTheTargetAsItWas) {
  const std::string oldTarget = "old bore program\r\n";
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing source", {path("PART.iso")}, path("PART.iso") + ": no such file"},
      {"missing directory", {path("NODIR/PART.iso")}, path("NODIR/PART.iso") + ": no such directory"},
      {"directory as source", {path("DIR.iso")}, path("DIR.iso") + ": is a directory"},
      {"source name too long", {path(std::string(256, 'p') + ".iso")},
       path(std::string(256, 'p') + ".iso") + ": bad file name"},
      {"source is the target", {"-o", path("PART.tlv"), path("PART.tlv")},
       path("PART.tlv") + ": output would overwrite the source"},
      {"target in a missing directory", {"-o", path("NODIR/X.tlv"), path("SRC.iso")},
       path("NODIR/X.tlv") + ": no such directory"},
      // Renamed over, a device or a FIFO would become a plain file.
      {"target is a FIFO", {"-o", path("FIFO"), path("SRC.iso")}, path("FIFO") + ": not a regular file"},
      {"target is a directory", {"-o", path("DIR.iso"), path("SRC.iso")},
       path("DIR.iso") + ": not a regular file"},
      {"picture is a FIFO", {"--preview", path("FIFO"), path("SRC.iso")},
       path("FIFO") + ": not a regular file"},
      // ... and a link, where the file it leads to was meant.
      {"target is a symbolic link", {"-o", path("LINK.tlv"), path("SRC.iso")},
       path("LINK.tlv") + ": not a regular file"},
  };
  fs::create_directory(path("DIR.iso"));
  ASSERT_EQ(mkfifo(path("FIFO").c_str(), 0600), 0);
  fs::create_symlink("PART.tlv", path("LINK.tlv"));
  writeFile(path("SRC.iso"), workedExample);
  for (const Case& c : cases) {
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
    EXPECT_EQ(namesIn(work()),
              (std::set<std::string>{"DIR.iso", "DIR.tlv", "FIFO", "LINK.tlv", "PART.tlv", "SRC.iso"}))
        << c.name;
    EXPECT_TRUE(fs::is_fifo(path("FIFO"))) << c.name;
    EXPECT_TRUE(fs::is_symlink(path("LINK.tlv"))) << c.name;
    EXPECT_TRUE(fs::is_directory(path("DIR.iso"))) << c.name;
  }
}

TEST_F(BatchTest, ASourceThatMayNotBeReadIsNamedSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read anything";
  writeFile(path("PART.iso"), workedExample);
  ASSERT_EQ(chmod(path("PART.iso").c_str(), 0), 0);
  const Outcome result = run({"-s2", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "iso2tlv: " + path("PART.iso") + ": permission denied\n");
}

// A name of up to 255 bytes is taken, though the temporary name made from it
// would be too long.
TEST_F(BatchTest, WritesATargetWithTheLongestNameAFileMayHave) {
  writeFile(path("PART.iso"), workedExample);
  for (const std::size_t length : {247, 248, 255}) {
    const std::string target = std::string(length - 4, 't') + ".tlv";
    const std::string source = std::string(length - 4, 't') + ".iso";
    writeFile(path(source), workedExample);
    writeFile(path(target), "old bore program\r\n");
    ASSERT_EQ(chmod(path(target).c_str(), 0640), 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-qs2", path(source)}, {"-qs2", "-o", path(target), path("PART.iso")}}) {
      const Outcome result = run(arguments);
      EXPECT_EQ(result.exitCode, 0) << length;
      EXPECT_EQ(result.err, "") << length;
      EXPECT_EQ(readFile(path(target)), workedExampleBore) << length;
      EXPECT_EQ(fs::status(path(target)).permissions(), fs::perms(0640)) << length;
      EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", source, target})) << length;
      writeFile(path(target), "old bore program\r\n");
    }
    fs::remove(path(source));
    fs::remove(path(target));
  }
}

// A file size limit makes the writes fail part way, as a full disk would.
TEST_F(BatchTest, AFailedWriteLeavesTheOldTargetAndNoTemporaryFile) {
  std::string source = "G90\r\n";
  for (int line = 0; line < 2000; ++line) source += "G01 X" + std::to_string(line) + " Y1\r\n";
  writeFile(path("PART.iso"), source);
  writeFile(path("PART.tlv"), "old bore program\r\n");

  const Outcome result = [&] {
    FileSizeLimit disk(4096);
    return run({"-s2", path("PART.iso")});
  }();

  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "iso2tlv: " + path("PART.tlv") + ": file too large\n");
  EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv"}));
}

// --------------------------------------------------------------- preview

// The bore circles the picture holds.
int boreCircles(const std::string& svg) {
  int count = 0;
  for (std::size_t at = 0; (at = svg.find("<circle class=\"bore\"", at)) != std::string::npos; ++at)
    ++count;
  return count;
}

TEST_F(BatchTest, DrawsThePreviewNextToAnUnchangedBoreProgram) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s2", "--preview", path("PART.svg"), path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore);
  EXPECT_EQ(result.out, path("PART.iso") + " -> " + path("PART.tlv") + ": 7 lines, 2 bore points\n");
  EXPECT_EQ(result.err, "");
  const std::string svg = readFile(path("PART.svg"));
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(boreCircles(svg), 2);
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.svg", "PART.tlv"}));
  EXPECT_EQ(fs::status(path("PART.svg")).permissions(), fs::perms(0666 & ~currentUmask()));
}

// The picture fails as the bore program would, and then neither of them
// gets into place.
TEST_F(BatchTest, APreviewThatCannotBeWrittenLeavesBothAsTheyWere) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("SRC.iso"), workedExample);
  const struct {
    std::string name;
    std::string preview;
    std::string error;
  } cases[] = {
      {"missing directory", path("NODIR/PART.svg"), path("NODIR/PART.svg") + ": no such directory"},
      {"the source", path("PART.iso"), path("PART.iso") + ": output would overwrite the source"},
  };
  for (const auto& c : cases) {
    writeFile(path("PART.tlv"), "old bore program\r\n");
    const Outcome result = run({"-s2", "--preview", c.preview, path("PART.iso")});
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_EQ(result.err, "iso2tlv: " + c.error + "\n") << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n") << c.name;
    EXPECT_EQ(readFile(path("PART.iso")), workedExample) << c.name;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv", "SRC.iso"})) << c.name;
  }

  // The bore program fits below the limit, the picture does not.
  writeFile(path("PART.svg"), "old picture");
  const Outcome full = [&] {
    FileSizeLimit disk(1024);
    return run({"-s2", "--preview", path("PART.svg"), path("PART.iso")});
  }();
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "iso2tlv: " + path("PART.svg") + ": file too large\n");
  EXPECT_EQ(readFile(path("PART.svg")), "old picture");
  EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.svg", "PART.tlv", "SRC.iso"}));
}

// What grows with the source is the picture: the positions it gathers and
// its text. When memory for them runs out (here: every block of 256 KiB or
// more, which the conversion alone never asks for), the source fails like
// any other failure, and neither file gets into place.
TEST_F(BatchTest, APreviewWithoutMemoryIsAFailureThatLeavesBothAsTheyWere) {
  std::string manyPositions = "Z-1\r\n";
  for (int line = 0; line < 20000; ++line)
    manyPositions += "X" + std::to_string(line % 200) + " Y" + std::to_string(line / 200) + "\r\n";
  std::string longHead;
  for (int line = 0; line < 1900; ++line) longHead += "(" + std::string(200, 'A') + ")\r\n";
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"the positions gathered", manyPositions},
      {"the picture's text", longHead},
  };
  for (const auto& c : cases) {
    writeFile(path("PART.iso"), c.source);
    writeFile(path("PART.tlv"), "old bore program\r\n");
    writeFile(path("PART.svg"), "old picture");
    const Outcome result = [&] {
      FailingAllocations noLargeBlocks(256 * 1024);
      return run({"-s0", "--preview", path("PART.svg"), path("PART.iso")});
    }();
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_TRUE(result.err.starts_with("iso2tlv: ") && result.err.ends_with(": out of memory\n"))
        << c.name << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n") << c.name;
    EXPECT_EQ(readFile(path("PART.svg")), "old picture") << c.name;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.svg", "PART.tlv"})) << c.name;
    // With memory to be had, the same source converts.
    EXPECT_EQ(run({"-s0", "--preview", path("PART.svg"), path("PART.iso")}).exitCode, 0) << c.name;
  }
}

// ----------------------------------------------------------- the check

// A program as a CAM post writes one: the head ends at the comment's Z,
// and a comment word's X gives a bore block where nothing goes.
constexpr std::string_view surprisingSource =
    "%\r\n(TOUCH OFF THE Z AXIS)\r\nG21\r\nG90\r\nG43 H1 Z5.\r\nG0 X10 Y10\r\n(EXPIRED)\r\n"
    "G1 X20 Y10\r\nM30\r\n";

// Its diagnostics, behind the name it was given as.
std::string surprisingDiagnostics(const std::string& name) {
  return name +
         ":2: warning: the head ends at a Z inside a comment; lines 3-5 (G21, G90, G43 H1 Z5.) "
         "are not copied [head-end]\n" +
         name +
         ":7: warning: the X of the comment word \"EXPIRED\" is read as this line's X, with the "
         "value 0: a bore block is written at X10Y10 Z5., a place the program does not go to "
         "[comment-axis]\n";
}

// The warnings go to standard error before the summary line that counts
// them; the bore program is the one without them, byte for byte.
TEST_F(BatchTest, PrintsTheWarningsAndCountsThemInTheSummary) {
  writeFile(path("PART.iso"), surprisingSource);
  const Outcome quiet = run({"-ws2", "-o", path("QUIET.tlv"), path("PART.iso")});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, path("PART.iso") + " -> " + path("QUIET.tlv") + ": 9 lines, 3 bore points\n");

  const Outcome warned = run({"-s2", path("PART.iso")});
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_EQ(warned.err, surprisingDiagnostics(path("PART.iso")));
  EXPECT_EQ(warned.out,
            path("PART.iso") + " -> " + path("PART.tlv") + ": 9 lines, 3 bore points, 2 warnings\n");
  EXPECT_EQ(readFile(path("PART.tlv")), readFile(path("QUIET.tlv")));

  // With the picture too; -q drops the summary, not the warnings.
  const Outcome drawn = run({"-qs2", "-o", path("DRAWN.tlv"), "--preview", path("PART.svg"),
                             path("PART.iso")});
  EXPECT_EQ(drawn.exitCode, 0);
  EXPECT_EQ(drawn.err, surprisingDiagnostics(path("PART.iso")));
  EXPECT_EQ(drawn.out, "");
  EXPECT_EQ(readFile(path("DRAWN.tlv")), readFile(path("QUIET.tlv")));
}

// --strict: a source with a finding fails and leaves its target as it was;
// the others are converted. -w keeps the warnings back, not the failure.
TEST_F(BatchTest, StrictWritesNoBoreProgramForASourceWithAWarning) {
  writeFile(path("PART.iso"), surprisingSource);
  writeFile(path("CLEAN.iso"), workedExample);
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string diagnostics;
  } cases[] = {
      {"strict", {"--strict"}, surprisingDiagnostics(path("PART.iso"))},
      {"strict, no warnings", {"--strict", "-w"}, ""},
  };
  for (const auto& c : cases) {
    writeFile(path("PART.tlv"), "old bore program\r\n");
    fs::remove(path("CLEAN.tlv"));
    std::vector<std::string> arguments = c.options;
    for (const std::string& more : {std::string("-s2"), path("PART.iso"), path("CLEAN.iso")})
      arguments.push_back(more);
    const Outcome result = run(arguments);
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_EQ(result.err, c.diagnostics + "iso2tlv: " + path("PART.iso") +
                              ": 2 warnings with --strict: the bore program is not written\n")
        << c.name;
    EXPECT_EQ(result.out, path("CLEAN.iso") + " -> " + path("CLEAN.tlv") + ": 7 lines, 2 bore points\n")
        << c.name;
    EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n") << c.name;
    EXPECT_EQ(readFile(path("CLEAN.tlv")), workedExampleBore) << c.name;
    EXPECT_EQ(namesIn(work()),
              (std::set<std::string>{"CLEAN.iso", "CLEAN.tlv", "PART.iso", "PART.tlv"}))
        << c.name;
  }
}

// Every finding that a picture is drawn for is marked in it, with the
// diagnostic printed for it as its title; the title counts them.
TEST_F(BatchTest, ThePreviewMarksEachWarning) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  writeFile(path("PART.iso"), surprisingSource);
  const Outcome result = run({"-qs2", "--preview", path("PART.svg"), path("PART.iso")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto xpath = [&](const std::string& expression) {
    const std::string command = "xmllint --xpath '" + expression + "' '" + path("PART.svg") +
                                "' >'" + (root_ / "xpath").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << expression;
    return readFile(root_ / "xpath");
  };
  const std::string signs = "//*[@id=\"drawing\"]//*[@class=\"finding\"]/*";
  EXPECT_EQ(xpath("count(" + signs + ")"), "2\n");
  EXPECT_EQ(xpath("string(" + signs + "[1]/*)") + xpath("string(" + signs + "[2]/*)"),
            surprisingDiagnostics(path("PART.iso")));
  EXPECT_EQ(xpath("string(//*[@class=\"subtitle\"])"),
            "step 2 mm, 9 lines, 3 bore points, 2 warnings\n");
}

class StandardOutputTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    // The bore program is gathered in the temporary directory first.
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr) savedTmpdir_ = tmpdir;
    fs::create_directory(root_ / "tmp");
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (savedTmpdir_)
      setenv("TMPDIR", savedTmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    BatchTest::TearDown();
  }

  std::optional<std::string> savedTmpdir_;
};

TEST_F(StandardOutputTest, WritesOnlyTheBoreProgramToStandardOutput) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s2", "-o", "-", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, workedExampleBore);
  EXPECT_EQ(result.err, path("PART.iso") + " -> standard output: 7 lines, 2 bore points\n");
  EXPECT_EQ(namesIn(work()), std::set<std::string>{"PART.iso"});
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

TEST_F(StandardOutputTest, ThePreviewGoesToItsFileAndTheBoreProgramAloneToStandardOutput) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s2", "-o", "-", "--preview", path("PART.svg"), path("PART.iso")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, workedExampleBore);
  EXPECT_EQ(result.err, path("PART.iso") + " -> standard output: 7 lines, 2 bore points\n");
  EXPECT_EQ(boreCircles(readFile(path("PART.svg"))), 2);
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.svg"}));
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

TEST_F(StandardOutputTest, AppendsToWhatStandardOutputAlreadyHolds) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(root_ / "stdout", "earlier output\n");
  const Outcome result = run({"-qs2", "-o-", path("PART.iso")}, O_APPEND);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "earlier output\n" + std::string(workedExampleBore));
  EXPECT_EQ(result.err, "");
}

TEST_F(StandardOutputTest, WritesNothingWhenTheConversionFails) {
  const Outcome result = run({"-s2", "-o", "-", path("MISSING.iso")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "iso2tlv: " + path("MISSING.iso") + ": no such file\n");
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

// Gathered in the temporary directory, the bore program's failures name
// that directory: standard output has not been touched yet.
TEST_F(StandardOutputTest, AFailureWhileGatheringNamesTheTemporaryDirectory) {
  std::string source = "G90\r\n";
  for (int line = 0; line < 2000; ++line) source += "G01 X" + std::to_string(line) + " Y1\r\n";
  writeFile(path("PART.iso"), source);
  const std::string missing = (root_ / "none").string();
  setenv("TMPDIR", missing.c_str(), 1);
  const Outcome noDirectory = run({"-s2", "-o", "-", path("PART.iso")});
  EXPECT_EQ(noDirectory.exitCode, 1);
  EXPECT_EQ(noDirectory.err, "iso2tlv: temporary file in " + missing + ": no such directory\n");
  EXPECT_EQ(noDirectory.out, "");

  setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  const Outcome full = [&] {
    FileSizeLimit disk(4096);
    return run({"-s2", "-o", "-", path("PART.iso")});
  }();
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "iso2tlv: temporary file in " + (root_ / "tmp").string() + ": file too large\n");
  EXPECT_EQ(full.out, "");
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

TEST_F(BatchTest, ReportsAUsageErrorWithAHint) {
  writeFile(path("PART.iso"), workedExample);
  const Outcome result = run({"-s", "2,5", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "iso2tlv: invalid value '2,5' for --step: ',5' is not part of the number\n"
            "Try 'iso2tlv --help'.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(fs::exists(path("PART.tlv")));
}

// ------------------------------------------------------ the real program

// The program as a user starts it, in the directory of its files.
class ProgramTest : public BatchTest {
 protected:
  // The shell's redirections follow the usual ones, so that they can close
  // what those open; before is run first, in the same shell.
  Outcome start(const std::string& arguments, const std::string& redirections = "",
                const std::string& before = "") {
    const std::string command = "cd '" + work().string() + "' && " + before + " '" ISO2TLV_PROGRAM
                                "' " + arguments + " >'" + (root_ / "stdout").string() + "' 2>'" +
                                (root_ / "stderr").string() + "' </dev/null " + redirections;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(root_ / "stdout"),
            readFile(root_ / "stderr")};
  }

  // A source long enough that the conversion is still under way when the
  // test has seen its temporary file.
  void writeLongSource() {
    std::ofstream source(path("PART.iso"), std::ios::binary);
    source << "Z-1\r\n";
    for (int x = 0; x < 3'000'000; ++x) source << 'X' << x * 2 << "\r\n";
  }

  // Starts the program without waiting for it, standard error caught.
  pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {ISO2TLV_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (root_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
  }

  bool temporaryExists() const {
    for (const auto& entry : fs::directory_iterator(work()))
      if (entry.path().filename().string().starts_with(".PART.tlv.")) return true;
    return false;
  }

  // False when the conversion never got under way.
  bool waitForTheTemporaryFile() const {
    for (int wait = 0; wait < 5000 && !temporaryExists(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return temporaryExists();
  }
};

TEST_F(ProgramTest, ExitsWithZeroOneOrTwo) {
  writeFile(path("PART.iso"), workedExample);
  const struct {
    std::string arguments;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {"-s 2 PART.iso", 0, "PART.iso -> PART.tlv: 7 lines, 2 bore points\n", ""},
      {"-s 2 PART.iso NONE.iso", 1, "PART.iso -> PART.tlv: 7 lines, 2 bore points\n",
       "iso2tlv: NONE.iso: no such file\n"},
      {"--bogus PART.iso", 2, "", "iso2tlv: unrecognized option '--bogus'\nTry 'iso2tlv --help'.\n"},
      {"--version", 0, "iso2tlv " ISO2TLV_VERSION "\n", ""},
  };
  for (const auto& c : cases) {
    const Outcome result = start(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(result.out, c.out) << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
  }
  EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore);
}

// --check reads each source, writes nothing, and says what it found on
// standard error, then the summary line for the source.
TEST_F(ProgramTest, ChecksWithoutWritingAnything) {
  writeFile(path("PART.iso"), surprisingSource);
  writeFile(path("CLEAN.iso"), workedExample);
  const struct {
    std::string arguments;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {"--check -s 2 CLEAN.iso", 0, "CLEAN.iso: 7 lines, 2 bore points, 0 warnings\n", ""},
      {"--check -s2 PART.iso CLEAN.iso", 1,
       "PART.iso: 9 lines, 3 bore points, 2 warnings\n"
       "CLEAN.iso: 7 lines, 2 bore points, 0 warnings\n",
       surprisingDiagnostics("PART.iso")},
      // Without a step no bore block is checked: the comment word's goes.
      {"--check PART.iso", 1,
       "PART.iso: 9 lines, 1 warning (no step given: the bore blocks are not checked)\n",
       surprisingDiagnostics("PART.iso").substr(0, surprisingDiagnostics("PART.iso").find('\n') + 1)},
      {"--check -q CLEAN.iso NONE.iso", 1, "", "iso2tlv: NONE.iso: no such file\n"},
      {"--check -s 2,5 CLEAN.iso", 2, "",
       "iso2tlv: invalid value '2,5' for --step: ',5' is not part of the number\n"
       "Try 'iso2tlv --help'.\n"},
  };
  for (const auto& c : cases) {
    const Outcome result = start(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(result.out, c.out) << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"CLEAN.iso", "PART.iso"})) << c.arguments;
  }
}

// The sample programs give no finding through the command line either,
// whether checked or converted.
TEST_F(ProgramTest, TheSampleProgramsGiveNoWarning) {
  for (const char* name : {"plate.iso", "pocket.iso", "worked.iso"})
    fs::copy_file(fs::path(ISO2TLV_EXAMPLES) / name, work() / name);
  for (const std::string step : {"0.5", "2", "5"}) {
    const Outcome checked = start("--check -s " + step + " plate.iso pocket.iso worked.iso");
    EXPECT_EQ(checked.exitCode, 0) << step;
    EXPECT_EQ(checked.err, "") << step;
    const Outcome converted = start("--strict -s " + step + " plate.iso pocket.iso worked.iso");
    EXPECT_EQ(converted.exitCode, 0) << step;
    EXPECT_EQ(converted.err, "") << step;
    EXPECT_EQ(converted.out.find("warning"), std::string::npos) << converted.out;
  }
  EXPECT_EQ(start("--check plate.iso pocket.iso worked.iso").exitCode, 0);
}

// Started with standard descriptors closed, as some supervisors start
// programs: the files opened must not take their numbers, or what is
// printed would go into them.
TEST_F(ProgramTest, ClosedStandardDescriptorsTakeNothingPrinted) {
  writeFile(path("PART.iso"), workedExample);
  ASSERT_EQ(start("-q -s2 --preview REFERENCE.svg -o REFERENCE.tlv PART.iso").exitCode, 0);
  const std::string picture = readFile(path("REFERENCE.svg"));
  const struct {
    std::string arguments;
    std::string redirections;
    int exitCode;
  } cases[] = {
      {"-s2 PART.iso", "<&- >&-", 0},
      {"-s2 PART.iso", "<&- >&- 2>&-", 0},
      {"-s2 PART.iso NONE.iso", "<&- 2>&-", 1},
      {"-s2 --preview PART.svg PART.iso", ">&-", 0},
      {"-s2 -o - --preview PART.svg PART.iso", "<&- >&-", 0},
  };
  for (const auto& c : cases) {
    const std::string shown = c.arguments + " " + c.redirections;
    fs::remove(path("PART.tlv"));
    fs::remove(path("PART.svg"));
    const Outcome result = start(c.arguments, c.redirections);
    EXPECT_EQ(result.exitCode, c.exitCode) << shown;
    if (c.arguments.find("-o -") == std::string::npos) {
      EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore) << shown;
    }
    if (c.arguments.find("--preview") != std::string::npos) {
      EXPECT_TRUE(readFile(path("PART.svg")) == picture) << shown;
    }
  }
}

// A file-size limit below the bore program's size fails the write as a full
// disk would, instead of ending the program.
TEST_F(ProgramTest, AFileSizeLimitIsReportedAndLeavesTheOldTarget) {
  std::string source = "G90\r\n";
  for (int line = 0; line < 2000; ++line) source += "G01 X" + std::to_string(line) + " Y1\r\n";
  writeFile(path("PART.iso"), source);
  writeFile(path("PART.tlv"), "old bore program\r\n");
  const Outcome result = start("-s2 PART.iso", "", "ulimit -f 8 &&");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "iso2tlv: PART.tlv: file too large\n");
  EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv"}));
}

TEST_F(ProgramTest, RefusesToAppendTheBoreProgramToItsOwnSource) {
  writeFile(path("PART.iso"), workedExample);
  const std::string command = "cd '" + work().string() + "' && '" ISO2TLV_PROGRAM
                              "' -s2 -o - PART.iso >>PART.iso 2>'" + (root_ / "stderr").string() +
                              "'";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(readFile(root_ / "stderr"), "iso2tlv: PART.iso: output would overwrite the source\n");
  EXPECT_EQ(readFile(path("PART.iso")), workedExample);
}

TEST_F(ProgramTest, AStopSignalRemovesTheUnfinishedBoreProgram) {
  writeFile(path("PART.tlv"), "old bore program\r\n");
  writeLongSource();
  const pid_t child = spawn({"-q", "-s", "1", path("PART.iso")});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(waitForTheTemporaryFile()) << "the conversion never got under way";
  kill(child, SIGINT);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(temporaryExists());
  EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n");
}

// A source written to by another process while it is converted, grown or
// cut short: the program is caught in the pass (frozen), the source
// changed, and the program let go.
TEST_F(ProgramTest, ASourceChangedWhileItIsConvertedFailsAndReplacesNothing) {
  const struct {
    const char* name;
    void (*change)(const std::string& source);
  } cases[] = {
      {"grown",
       [](const std::string& source) {
         std::ofstream(source, std::ios::binary | std::ios::app) << "X1\r\n";
       }},
      {"cut short in mid-line",
       [](const std::string& source) { fs::resize_file(source, fs::file_size(source) / 2 + 1); }},
  };
  for (const auto& c : cases) {
    writeFile(path("PART.tlv"), "old bore program\r\n");
    writeLongSource();
    const pid_t child = spawn({"-q", "-s", "1", path("PART.iso")});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitForTheTemporaryFile()) << c.name << ": the conversion never got under way";
    int status = 0;
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    const bool caught = temporaryExists();
    if (caught) c.change(path("PART.iso"));
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(caught) << c.name << ": the conversion was over before it was caught";

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": " << status;
    EXPECT_EQ(readFile(root_ / "stderr"),
              "iso2tlv: " + path("PART.iso") + ": changed while it was converted\n")
        << c.name;
    EXPECT_TRUE(readFile(path("PART.tlv")) == "old bore program\r\n") << c.name;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv"})) << c.name;
  }
}

// A reader that stops early ends the copy to standard output: no message,
// no temporary file left in TMPDIR.
TEST_F(ProgramTest, AReaderLeavingStandardOutputEarlyLeavesNothingBehind) {
  {
    std::ofstream source(path("PART.iso"), std::ios::binary);
    source << "Y0 Z-1\r\n";
    for (int x = 0; x < 100'000; ++x) source << 'X' << x * 2 << "\r\n";
  }
  const fs::path temporaryDirectory = root_ / "tmp";
  fs::create_directories(temporaryDirectory);
  const std::string command = "cd '" + work().string() + "' && TMPDIR='" +
                              temporaryDirectory.string() + "' '" ISO2TLV_PROGRAM
                              "' -q -s1 -o - PART.iso 2>'" + (root_ / "stderr").string() +
                              "' | head -c 10 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(root_ / "stderr"), "");
  EXPECT_TRUE(fs::is_empty(temporaryDirectory));
}

// Whatever was to go to standard output and could not is an error, named
// on standard error; what was converted is in place all the same.
TEST_F(ProgramTest, AStandardOutputThatCannotBeWrittenIsAnError) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("B.iso"), workedExample);
  const std::string full = "iso2tlv: standard output: no space left on device\n";
  const struct {
    std::string arguments;
    int exitCode;
    std::string err;
  } cases[] = {
      {"-s 2 PART.iso", 1, full},
      {"-s 2 PART.iso B.iso", 1, full + full},
      {"-s 2 -o - PART.iso", 1, full},
      {"--help", 1, full},
      {"--version", 1, full},
      {"-q -s 2 PART.iso", 0, ""},
  };
  for (const auto& c : cases) {
    fs::remove(path("PART.tlv"));
    const Outcome result = start(c.arguments, ">/dev/full");
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
  }
  EXPECT_EQ(readFile(path("PART.tlv")), workedExampleBore);
  EXPECT_EQ(readFile(path("B.tlv")), workedExampleBore);
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"B.iso", "B.tlv", "PART.iso", "PART.tlv"}));
}

// A pipe set not to wait (O_NONBLOCK, which its other users share) takes
// nothing while it is full: the program waits for its reader, which here
// starts only once the pipe is full.
TEST_F(ProgramTest, WaitsForAFullPipeThatWasSetNotToWait) {
  {
    std::ofstream source(path("PART.iso"), std::ios::binary);
    source << "Y0 Z-1\r\n";
    for (int x = 0; x < 20'000; ++x) source << 'X' << x * 2 << "\r\n";
  }
  ASSERT_EQ(run({"-qs1", path("PART.iso")}).exitCode, 0);
  const std::string expected = readFile(path("PART.tlv"));
  ASSERT_GT(expected.size(), 4u * 65536);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK), 0);
  const int capacity = fcntl(pipeEnds[0], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (root_ / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  const std::string program = ISO2TLV_PROGRAM;
  std::vector<std::string> arguments = {program, "-q", "-s", "1", "-o", "-", path("PART.iso")};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);

  // Full, or the program gave up before it was.
  int status = 0;
  for (int pending = 0, wait = 0; pending < capacity; ++wait) {
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << readFile(root_ / "stderr");
    ASSERT_LT(wait, 60'000) << "the pipe never filled: " << pending << " bytes";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ioctl(pipeEnds[0], FIONREAD, &pending), 0);
  }
  std::string received;
  char buffer[65536];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile(root_ / "stderr"), "");
  EXPECT_TRUE(received == expected) << received.size() << " bytes of " << expected.size();
}

// The program's files on a file system that stops answering: a mount of
// testing/stalling_file_system over the work directory, whose reads or
// writes from a point on wait until a signal breaks them off.
class StalledFileSystemTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (std::string_view(ISO2TLV_STALLING_FILE_SYSTEM).empty())
      GTEST_SKIP() << "built without libfuse3";
    fs::create_directory(mountPoint_);
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    ProgramTest::TearDown();
  }

  // False where no file system can be mounted here.
  bool mount(const std::string& stalledCalls) {
    const std::vector<std::string> arguments = {
        ISO2TLV_STALLING_FILE_SYSTEM, work().string(), mountPoint_.string(), stalledCalls, "1",
        "65536"};
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&server_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    for (int wait = 0; wait < 5000; ++wait) {
      if (readFile(report_).starts_with("mounted\n")) return true;
      int status = 0;
      if (waitpid(server_, &status, WNOHANG) == server_) {
        server_ = 0;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  bool stalled() const { return readFile(report_).find("stalled at") != std::string::npos; }

  const fs::path mountPoint_ = root_ / "mnt";
  const fs::path report_ = root_ / "file-system-report";
  pid_t server_ = 0;
};

// A stop while the source's read or the bore program's write waits ends the
// run as a stop between two lines does: the temporary file goes, the old
// target stays.
TEST_F(StalledFileSystemTest, AStopEndsACallThatWaits) {
  writeFile(path("PART.tlv"), "old bore program\r\n");
  {
    std::ofstream source(path("PART.iso"), std::ios::binary);
    source << "Z-1\r\n";
    for (int x = 0; x < 100'000; ++x) source << 'X' << x * 2 << "\r\n";
  }
  const std::string source = (mountPoint_ / "PART.iso").string();
  for (const std::string calls : {"read", "write"}) {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
      server_ = 0;
    }
    if (!mount(calls)) GTEST_SKIP() << "no file system can be mounted here";
    const pid_t child = spawn({"-q", "-s", "1", source});
    ASSERT_GT(child, 0);
    for (int wait = 0; wait < 5000 && !stalled(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(stalled()) << calls << ": no call waited";
    kill(child, SIGINT);

    int status = 0;
    bool ended = false;
    for (int wait = 0; wait < 10'000 && !ended; ++wait) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << calls << ": the stop did not end the run";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << calls << ": " << status;
    EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n") << calls;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv"})) << calls;
  }
}

TEST_F(ProgramTest, HelpNamesEveryOption) {
  const Outcome result = start("--help");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.out.starts_with("Usage: iso2tlv [OPTIONS] SOURCE...\n"));
  for (const char* option : {"--step", "--safety", "--feed", "--rapid", "--output", "--preview",
                             "--quiet", "--no-warnings", "--strict", "--check", "--help",
                             "--version", "Exit status"})
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  // Its last line says where the rest is told.
  EXPECT_TRUE(result.out.ends_with("man iso2tlv\n")) << result.out;
}

}  // namespace
}  // namespace iso2tlv
