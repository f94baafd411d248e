#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/batch_options.h"
#include "app/batch_test_fixture.h"
#include "testing/file_contents.h"
#include "testing/file_size_limit.h"

namespace iso2tlv {
namespace {

// What only POSIX shows batch mode: permission bits, FIFOs and symbolic
// links, file size limits, signals and a pipe's reader going away.

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// A new file gets a plain file's permissions, a replaced one keeps its own.
TEST_F(BatchTest, TheFilesWrittenGetTheirPermissions) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("OUT"), "old bore program\r\n");
  ASSERT_EQ(chmod(path("OUT").c_str(), 0640), 0);
  EXPECT_EQ(run({"-s2", "--preview", path("PART.svg"), path("PART.iso")}).exitCode, 0);
  EXPECT_EQ(run({"-s2", "-o", path("OUT"), path("PART.iso")}).exitCode, 0);
  const fs::perms plain = fs::perms(0666 & ~currentUmask());
  EXPECT_EQ(fs::status(path("PART.tlv")).permissions(), plain);
  EXPECT_EQ(fs::status(path("PART.svg")).permissions(), plain);
  EXPECT_EQ(fs::status(path("OUT")).permissions(), fs::perms(0640));
  EXPECT_EQ(readFile(path("OUT")), workedExampleBore);
}

// The bore program fits below the file size limit, the picture does not:
// neither gets into place.
TEST_F(BatchTest, APreviewOnAFullDiskLeavesBothAsTheyWere) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("PART.tlv"), "old bore program\r\n");
  writeFile(path("PART.svg"), "old picture");
  const Outcome full = [&] {
    FileSizeLimit disk(1024);
    return run({"-s2", "--preview", path("PART.svg"), path("PART.iso")});
  }();
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "iso2tlv: " + path("PART.svg") + ": file too large\n");
  EXPECT_EQ(readFile(path("PART.svg")), "old picture");
  EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n");
  EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.svg", "PART.tlv"}));
}

TEST_F(BatchTest, ASourceThatMayNotBeReadIsNamedSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read anything";
  writeFile(path("PART.iso"), workedExample);
  ASSERT_EQ(chmod(path("PART.iso").c_str(), 0), 0);
  const Outcome result = run({"-s2", path("PART.iso")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "iso2tlv: " + path("PART.iso") + ": permission denied\n");
}

// Renamed over, a FIFO would become a plain file, and a link too, where the
// file it leads to was meant.
TEST_F(BatchTest, AFifoOrALinkAsTargetIsLeftAsItWas) {
  ASSERT_EQ(mkfifo(path("FIFO").c_str(), 0600), 0);
  fs::create_symlink("PART.tlv", path("LINK.tlv"));
  writeFile(path("SRC.iso"), workedExample);
  expectFailures(
      {
          {"target is a FIFO", {"-o", path("FIFO"), path("SRC.iso")},
           path("FIFO") + ": not a regular file"},
          {"picture is a FIFO", {"--preview", path("FIFO"), path("SRC.iso")},
           path("FIFO") + ": not a regular file"},
          {"target is a symbolic link", {"-o", path("LINK.tlv"), path("SRC.iso")},
           path("LINK.tlv") + ": not a regular file"},
      },
      {"DIR.tlv", "FIFO", "LINK.tlv", "PART.tlv", "SRC.iso"});
  EXPECT_TRUE(fs::is_fifo(path("FIFO")));
  EXPECT_TRUE(fs::is_symlink(path("LINK.tlv")));
}

// A symbolic link reaches the bore program's file or directory under
// another name.
TEST_F(BatchTest, RefusesARunWhoseBoreProgramALinkedSourceReaches) {
  fs::create_directory(path("jobs"));
  for (const char* name : {"x.iso", "jobs/A.iso", "jobs/A.nc"})
    writeFile(path(name), workedExample);
  writeFile(path("x.tlv"), "G00 X1\r\n");
  fs::create_symlink("x.tlv", path("LINK.iso"));
  fs::create_directory_symlink("jobs", path("linked"));
  expectRefusals({
      {"a source linked to the file", {path("LINK.iso"), path("x.iso")},
       "the bore program of '" + path("x.iso") + "' would be written to '" + path("x.tlv") +
           "', over the source '" + path("LINK.iso") + "'"},
      {"a directory linked to", {path("jobs/A.iso"), path("linked/A.nc")},
       "the bore programs of '" + path("jobs/A.iso") + "' and '" + path("linked/A.nc") +
           "' would both be written to '" + path("jobs/A.tlv") + "'"},
  });
}

// A name may hold any byte but "/": one that breaks the line or moves the
// terminal's cursor shows escaped in every line that names it.
TEST_F(BatchTest, NamesShowTheirControlBytesEscaped) {
  writeFile(path("PART\x1b[2J.iso"), workedExample);
  const Outcome result = run({"-s", "2", path("PART\x1b[2J.iso"), path("NO\nNE.iso")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, path("PART\\x1B[2J.iso") + " -> " + path("PART\\x1B[2J.tlv") +
                            ": 7 lines, 2 bore points\n");
  EXPECT_EQ(result.err, "iso2tlv: " + path("NO\\nNE.iso") + ": no such file\n");
  EXPECT_EQ(readFile(path("PART\x1b[2J.tlv")), workedExampleBore);
}

// A backslash is part of a file's name here, not a separator.
TEST(BoreProgramName, TakesABackslashAsPartOfTheName) {
  EXPECT_EQ(boreProgramNameFor("jobs.d\\PART.iso"), "jobs.tlv");
  EXPECT_EQ(boreProgramNameFor("C:PART.iso"), "C:PART.tlv");
}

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

TEST_F(StandardOutputTest, AFullDiskWhileGatheringNamesTheTemporaryDirectory) {
  std::string source = "G90\r\n";
  for (int line = 0; line < 2000; ++line) source += "G01 X" + std::to_string(line) + " Y1\r\n";
  writeFile(path("PART.iso"), source);
  const Outcome full = [&] {
    FileSizeLimit disk(4096);
    return run({"-s2", "-o", "-", path("PART.iso")});
  }();
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "iso2tlv: temporary file in " + (root_ / "tmp").string() + ": file too large\n");
  EXPECT_EQ(full.out, "");
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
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

// ---------------------------------------------- the program from a shell

// The program as a user starts it from a shell, in the directory of its
// files, and as another program starts it.
class ShellTest : public BatchTest {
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

  // PART.iso, a bore block from each line and no warning: by default long
  // enough that the conversion is still under way when the test has seen its
  // temporary file.
  void writeLongSource(int lines = 3'000'000) {
    std::ofstream source(path("PART.iso"), std::ios::binary);
    source << "Y0 Z-1\r\n";
    for (int x = 0; x < lines; ++x) source << 'X' << x * 2 << "\r\n";
  }

  // Starts the program without waiting for it, standard error caught, and
  // standard output into the pipe's write end when one is given.
  pid_t spawn(const std::vector<std::string>& arguments, const int* pipeEnds = nullptr,
              char* const* environment = environ) {
    std::vector<std::string> command = {ISO2TLV_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipeEnds != nullptr) {
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
      posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (root_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment) != 0)
      child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
  }

  // Waits until the pipe holds all it can take, while the child writes
  // into it; fails when the child ended first or it never filled.
  ::testing::AssertionResult waitUntilFull(int readEnd, pid_t child) const {
    const int capacity = fcntl(readEnd, F_GETPIPE_SZ);
    for (int pending = 0, wait = 0; pending < capacity; ++wait) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) != 0)
        return ::testing::AssertionFailure() << "ended first: " << readFile(root_ / "stderr");
      if (wait == 60'000)
        return ::testing::AssertionFailure() << "never filled: " << pending << " bytes";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ioctl(readEnd, FIONREAD, &pending) != 0) return ::testing::AssertionFailure() << "FIONREAD";
    }
    return ::testing::AssertionSuccess();
  }

  // Waits up to ten seconds for the child to end; false when it did not,
  // and it was killed.
  static bool endsSoon(pid_t child, int& status) {
    for (int wait = 0; wait < 10'000; ++wait) {
      if (waitpid(child, &status, WNOHANG) == child) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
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

// A signal ignored when the program starts stays ignored: nohup's hangup
// lets the batch run on, and a caller that ignores SIGPIPE gets a closed
// pipe as a failed write, reported, with every source converted.
class IgnoredSignalTest : public ShellTest {
 protected:
  // Spawned with the signal ignored, which the child inherits.
  pid_t spawnIgnoring(int signal, const std::vector<std::string>& arguments,
                      const int* pipeEnds = nullptr) {
    struct sigaction ignore {}, found {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(signal, &ignore, &found);
    const pid_t child = spawn(arguments, pipeEnds);
    sigaction(signal, &found, nullptr);
    return child;
  }
};

TEST_F(IgnoredSignalTest, AHangupUnderNohupLetsTheBatchRunOn) {
  writeLongSource();
  writeFile(path("B.iso"), workedExample);
  const pid_t child = spawnIgnoring(SIGHUP, {"-qw", "-s", "1", path("PART.iso"), path("B.iso")});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(waitForTheTemporaryFile()) << "the conversion never got under way";
  kill(child, SIGHUP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(path("PART.tlv")));
  EXPECT_EQ(readFile(path("B.tlv")), workedExampleBore);
}

TEST_F(IgnoredSignalTest, AClosedPipeWithSigpipeIgnoredIsAFailedWrite) {
  writeFile(path("A.iso"), workedExample);
  writeFile(path("B.iso"), workedExample);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = spawnIgnoring(SIGPIPE, {"-s", "2", path("A.iso"), path("B.iso")}, ends);
  // No reader is left once the child has closed its copy of the read end.
  close(ends[0]);
  close(ends[1]);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string failed = "iso2tlv: standard output: read or write error\n";
  EXPECT_EQ(readFile(root_ / "stderr"), failed + failed);
  EXPECT_EQ(readFile(path("A.tlv")), workedExampleBore);
  EXPECT_EQ(readFile(path("B.tlv")), workedExampleBore);
}

// Started with standard descriptors closed, as some supervisors start
// programs: the files opened must not take their numbers, or what is
// printed would go into them. A bore program asked for on a closed
// standard output would be lost: that is refused before anything is
// written.
TEST_F(ShellTest, ClosedStandardDescriptorsTakeNothingPrinted) {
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
      {"-s2 -o - --preview PART.svg PART.iso", "<&-", 0},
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
  fs::remove(path("PART.svg"));
  const Outcome lost = start("-s2 -o - --preview PART.svg PART.iso", ">&-");
  EXPECT_EQ(lost.exitCode, 1);
  EXPECT_EQ(lost.err, "iso2tlv: standard output: closed when the program started\n");
  EXPECT_FALSE(fs::exists(path("PART.svg")));
}

// A file-size limit below the bore program's size fails the write as a full
// disk would, instead of ending the program.
TEST_F(ShellTest, AFileSizeLimitIsReportedAndLeavesTheOldTarget) {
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

TEST_F(ShellTest, AStopSignalRemovesTheUnfinishedBoreProgram) {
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
TEST_F(ShellTest, ASourceChangedWhileItIsConvertedFailsAndReplacesNothing) {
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
TEST_F(ShellTest, AReaderLeavingStandardOutputEarlyLeavesNothingBehind) {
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
TEST_F(ShellTest, AStandardOutputThatCannotBeWrittenIsAnError) {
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
TEST_F(ShellTest, WaitsForAFullPipeThatWasSetNotToWait) {
  writeLongSource(20'000);
  ASSERT_EQ(run({"-qs1", path("PART.iso")}).exitCode, 0);
  const std::string expected = readFile(path("PART.tlv"));
  ASSERT_GT(expected.size(), 4u * 65536);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK), 0);
  const pid_t child = spawn({"-q", "-s", "1", "-o", "-", path("PART.iso")}, pipeEnds);
  ASSERT_GT(child, 0);
  close(pipeEnds[1]);

  // Full, or the program gave up before it was.
  ASSERT_TRUE(waitUntilFull(pipeEnds[0], child));
  int status = 0;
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

// Larger than one block of the copy out, whichever way standard output
// takes it: a file (the kernel copies), a file opened for appending (read
// and written) and a pipe.
TEST_F(ShellTest, SendsALargeBoreProgramWholeToAnyStandardOutput) {
  writeLongSource(360'000);
  ASSERT_EQ(start("-q -s1 PART.iso").exitCode, 0);
  const std::string expected = readFile(path("PART.tlv"));
  ASSERT_GT(expected.size(), std::size_t{9} << 20);
  const fs::path temporaryDirectory = root_ / "tmp";
  fs::create_directories(temporaryDirectory);
  const std::string received = (root_ / "received").string();
  const struct {
    const char* name;
    std::string redirection;
    std::string before;  // what the file held
  } cases[] = {
      {"a file", ">'" + received + "'", ""},
      {"a file appended to", ">>'" + received + "'", "earlier output\n"},
      {"a pipe", "| cat >'" + received + "'", ""},
  };
  for (const auto& c : cases) {
    writeFile(received, c.before);
    const std::string command = "cd '" + work().string() + "' && TMPDIR='" +
                                temporaryDirectory.string() + "' '" ISO2TLV_PROGRAM
                                "' -q -s1 -o - PART.iso 2>'" + (root_ / "stderr").string() +
                                "' " + c.redirection;
    EXPECT_EQ(std::system(command.c_str()), 0) << c.name;
    EXPECT_EQ(readFile(root_ / "stderr"), "") << c.name;
    const std::string got = readFile(received);
    EXPECT_TRUE(got == c.before + expected) << c.name << ": " << got.size() << " bytes of "
                                            << c.before.size() + expected.size();
    EXPECT_TRUE(fs::is_empty(temporaryDirectory)) << c.name;
  }
}

// A stop while standard output takes nothing (its reader stopped reading,
// a frozen terminal) ends the copy out at once, whether the write waits in
// the platform or, for a pipe set not to wait, in the program; the gathered
// bore program goes.
TEST_F(ShellTest, AStopEndsACopyToAStandardOutputThatTakesNothing) {
  writeLongSource(20'000);
  const fs::path temporaryDirectory = root_ / "tmp";
  fs::create_directories(temporaryDirectory);
  std::string temporaryDirectoryEntry = "TMPDIR=" + temporaryDirectory.string();
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!std::string_view(*entry).starts_with("TMPDIR=")) environment.push_back(*entry);
  environment.push_back(temporaryDirectoryEntry.data());
  environment.push_back(nullptr);

  for (const bool setNotToWait : {false, true}) {
    const char* name = setNotToWait ? "a pipe set not to wait" : "a pipe";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    if (setNotToWait) {
      ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK), 0);
    }
    const pid_t child =
        spawn({"-q", "-s", "1", "-o", "-", path("PART.iso")}, pipeEnds, environment.data());
    ASSERT_GT(child, 0);
    close(pipeEnds[1]);
    ASSERT_TRUE(waitUntilFull(pipeEnds[0], child)) << name;
    kill(child, SIGINT);

    int status = 0;
    const bool ended = endsSoon(child, status);
    close(pipeEnds[0]);
    EXPECT_TRUE(ended) << name << ": the stop did not end the run";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << name << ": " << status;
    EXPECT_EQ(readFile(root_ / "stderr"), "") << name;
    EXPECT_TRUE(fs::is_empty(temporaryDirectory)) << name;
  }
}

// The program's files on a file system that stops answering: a mount of
// testing/stalling_file_system over the work directory, whose reads or
// writes from a point on wait until a signal breaks them off.
class StalledFileSystemTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (std::string_view(ISO2TLV_STALLING_FILE_SYSTEM).empty())
      GTEST_SKIP() << "built without libfuse3";
    fs::create_directory(mountPoint_);
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    ShellTest::TearDown();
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
  writeLongSource(100'000);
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
    const bool ended = endsSoon(child, status);
    EXPECT_TRUE(ended) << calls << ": the stop did not end the run";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << calls << ": " << status;
    EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n") << calls;
    EXPECT_EQ(namesIn(work()), (std::set<std::string>{"PART.iso", "PART.tlv"})) << calls;
  }
}

}  // namespace
}  // namespace iso2tlv
