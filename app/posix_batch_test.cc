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
#include <thread>
#include <vector>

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

TEST_F(ProgramTest, AStopSignalRemovesTheUnfinishedBoreProgram) {
  writeFile(path("PART.tlv"), "old bore program\r\n");
  {
    std::ofstream source(path("PART.iso"), std::ios::binary);
    source << "Z-1\r\n";
    for (int x = 0; x < 3'000'000; ++x) source << 'X' << x * 2 << "\r\n";
  }
  const std::string program = ISO2TLV_PROGRAM;
  std::vector<std::string> arguments = {program, "-q", "-s", "1", path("PART.iso")};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

  const auto temporaryExists = [&] {
    for (const auto& entry : fs::directory_iterator(work()))
      if (entry.path().filename().string().starts_with(".PART.tlv.")) return true;
    return false;
  };
  for (int wait = 0; wait < 5000 && !temporaryExists(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(temporaryExists()) << "the conversion never got under way";
  kill(child, SIGINT);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(temporaryExists());
  EXPECT_EQ(readFile(path("PART.tlv")), "old bore program\r\n");
}

TEST_F(ProgramTest, AReaderLeavingStandardOutputEarlyLeavesNothingBehind) {
  {
    std::ofstream source(path("PART.iso"), std::ios::binary);
    source << "Z-1\r\n";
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

// Whatever was to go to standard output and could not is an error, named
// on standard error; what was converted is in place all the same.
TEST_F(ProgramTest, AStandardOutputThatCannotBeWrittenIsAnError) {
  writeFile(path("PART.iso"), workedExample);
  writeFile(path("B.iso"), workedExample);
  const std::string full = "iso2tlv: standard output: no space left on device\n";
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"-s", "2", "PART.iso"}, 1, full},
      {{"-s", "2", "PART.iso", "B.iso"}, 1, full + full},
      {{"-s", "2", "-o", "-", "PART.iso"}, 1, full},
      {{"--help"}, 1, full},
      {{"--version"}, 1, full},
      {{"-q", "-s", "2", "PART.iso"}, 0, ""},
  };
  for (const auto& c : cases) {
    fs::remove(path("PART.tlv"));
    const Outcome result = start(c.arguments, "/dev/full");
    EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.err, c.err) << ::testing::PrintToString(c.arguments);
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
    source << "Z-1\r\n";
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

}  // namespace
}  // namespace iso2tlv
