// Faults produced for real while the dialogue runs: a full disk, a read
// that fails, a path that does not exist, a directory that may not be
// written, and sources no one would call a part program. Each must get its
// report (or convert, where it is no failure), the dialogue must start
// again and convert the next source as if nothing had happened, the source
// must stay as it was, and the bore program must hold exactly what was
// written before the fault.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/batch.h"
#include "app/dialogue.h"
#include "app/dialogue_test_fixture.h"
#include "console/console.h"
#include "convert/conversion.h"
#include "testing/file_size_limit.h"

namespace iso2tlv {
namespace {

namespace fs = std::filesystem;

const std::string closingBlock = "Z5F1000\r\nM30\r\n\x03\r\n";

// The faulty attempt's entries: the source name, step 2, the defaults.
std::string entriesFor(const std::string& sourceName) { return sourceName + "\r2\r\r\r\r"; }

enum class Outcome { converted, generalReport };
// What row 21 shows once the fault has been reported.
enum class Progress { none, partial, complete };

struct FaultCase {
  const char* name;
  std::string sourceName;
  // Puts what the case needs into the current directory; returns the
  // source's bytes, nullopt when there is no source file of the test's.
  std::optional<std::string> (*prepare)();
  // What the bore program must hold afterwards; nullopt: it must not exist.
  std::optional<std::string> (*expectedOutput)(const std::optional<std::string>& source);
  Outcome outcome = Outcome::generalReport;
  Progress progress = Progress::none;
  // A full disk once the bore program reaches this many bytes; 0: none.
  rlim_t sizeLimit = 0;
  // Run as a user without root's right to write anywhere.
  bool unprivileged = false;
  // Done once the conversion pass has drawn its first progress bar.
  void (*duringConversion)() = nullptr;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

std::optional<std::string> writeSource(const std::string& name, const std::string& bytes) {
  writeFile(name, bytes);
  return bytes;
}

std::optional<std::string> nothingWritten(const std::optional<std::string>&) {
  return std::nullopt;
}

// The bore program batch mode writes from the same source with the same
// entries: the dialogue must write the same.
std::optional<std::string> asBatchModeWritesIt(const std::optional<std::string>&) {
  if (runBatch({"-qw", "-s", "2", "-o", "reference.tlv", "SOURCE.ISO"}) != 0)
    return "batch mode failed";
  return readFile("reference.tlv");
}

// Seeded, so every run sees the same garbage: every byte value but Ctrl-Z,
// which would end the source at once (a case of its own).
std::string garbage(std::size_t size) {
  std::mt19937 random(20000512);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes;
  while (bytes.size() < size) {
    const int b = byte(random);
    if (b != 0x1a) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

constexpr int bigSourceLines = 20000;  // about 560 kB of bore program
constexpr rlim_t midPassLimit = 8192;

const FaultCase faultCases[] = {
    {.name = "DiskFullInMidPass",
     .sourceName = "BIG.ISO",
     .prepare = [] { return writeSource("BIG.ISO", boreSource(bigSourceLines)); },
     .expectedOutput = [](const std::optional<std::string>&) -> std::optional<std::string> {
       return boreOutput(bigSourceLines, true).substr(0, midPassLimit);
     },
     .progress = Progress::partial,
     .sizeLimit = midPassLimit},
    // The closing block reaches the file system only when the pass hands
    // it over at its end: refused there, it is reported all the same, with
    // the full bar.
    {.name = "DiskFullAtTheEnd",
     .sourceName = "SOURCE.ISO",
     .prepare = [] { return writeSource("SOURCE.ISO", workedSource); },
     .expectedOutput = [](const std::optional<std::string>&) -> std::optional<std::string> {
       return workedBoreProgram.substr(0, workedBoreProgram.size() - 5);
     },
     .progress = Progress::complete,
     .sizeLimit = workedBoreProgram.size() - 5},
    // A regular file whose first read fails with EIO.
    {.name = "ReadFails",
     .sourceName = "/proc/self/mem",
     .prepare = []() -> std::optional<std::string> { return std::nullopt; },
     .expectedOutput = nothingWritten},
    {.name = "SourceInAMissingDirectory",
     .sourceName = "NODIR/SOURCE.ISO",
     .prepare = []() -> std::optional<std::string> { return std::nullopt; },
     .expectedOutput = nothingWritten},
    {.name = "SourceIsADirectory",
     .sourceName = "DIR.ISO",
     .prepare = []() -> std::optional<std::string> {
       fs::create_directory("DIR.ISO");
       return std::nullopt;
     },
     .expectedOutput = nothingWritten},
    {.name = "SourceMayNotBeRead",
     .sourceName = "SECRET.ISO",
     .prepare = [] {
       auto source = writeSource("SECRET.ISO", workedSource);
       fs::permissions("SECRET.ISO", fs::perms::none);
       fs::permissions(".", fs::perms::all);
       return source;
     },
     .expectedOutput = nothingWritten,
     .unprivileged = true},
    {.name = "OutputDirectoryMayNotBeWritten",
     .sourceName = "LOCKED/SOURCE.ISO",
     .prepare = [] {
       fs::create_directory("LOCKED");
       auto source = writeSource("LOCKED/SOURCE.ISO", workedSource);
       fs::permissions("LOCKED", fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
       fs::permissions(".", fs::perms::all);
       return source;
     },
     .expectedOutput = nothingWritten,
     .unprivileged = true},
    // Lines added to the source after it was counted run the bar past
    // 100 %: at 105 %, before that line's output is decided.
    {.name = "SourceGrowsWhileConverted",
     .sourceName = "BIG.ISO",
     // The source as it is in the end: the lines appended are the test's.
     .prepare =
         [] {
           writeFile("BIG.ISO", boreSource(bigSourceLines));
           return std::optional<std::string>(boreSource(2 * bigSourceLines));
         },
     .expectedOutput = [](const std::optional<std::string>&) -> std::optional<std::string> {
       return boreOutput(bigSourceLines * 105 / 100 - 1, false);
     },
     .progress = Progress::complete,
     .duringConversion =
         [] {
           std::ofstream("BIG.ISO", std::ios::binary | std::ios::app)
               << boreSource(2 * bigSourceLines).substr(boreSource(bigSourceLines).size());
         }},
    // No failures: each is a valid source, read by the usual rules.
    {.name = "EmptySource",
     .sourceName = "SOURCE.ISO",
     .prepare = [] { return writeSource("SOURCE.ISO", ""); },
     .expectedOutput = [](const std::optional<std::string>&) -> std::optional<std::string> {
       return closingBlock;
     },
     .outcome = Outcome::converted},
    // Ctrl-Z ends the readable data: nothing before it, nothing read.
    {.name = "CtrlZAsTheFirstByte",
     .sourceName = "SOURCE.ISO",
     .prepare = [] { return writeSource("SOURCE.ISO", "\x1a" + workedSource); },
     .expectedOutput = [](const std::optional<std::string>&) -> std::optional<std::string> {
       return closingBlock;
     },
     .outcome = Outcome::converted},
    // NUL bytes, lone CR and LF bytes, lines far beyond 255 bytes, axis
    // letters followed by anything.
    {.name = "BinaryGarbage",
     .sourceName = "SOURCE.ISO",
     .prepare = [] { return writeSource("SOURCE.ISO", garbage(300000)); },
     .expectedOutput = asBatchModeWritesIt,
     .outcome = Outcome::converted,
     .progress = Progress::complete},
    // 300 kB without a CR or an LF: read as lines of 255 bytes.
    {.name = "LongFileWithoutALineEnd",
     .sourceName = "SOURCE.ISO",
     .prepare = [] {
       std::string source;
       for (int i = 0; source.size() < 300000; ++i)
         source += "G01 X" + std::to_string(i % 997) + " Y" + std::to_string(i % 13) + " Z-1 ";
       return writeSource("SOURCE.ISO", source);
     },
     .expectedOutput = asBatchModeWritesIt,
     .outcome = Outcome::converted,
     .progress = Progress::complete},
};

// What the operator saw: the screen when the dialogue waited at its first
// entry again after the fault, and at the end. Plain bytes, so that a run in
// a child process can hand it back through a pipe.
struct Observed {
  bool rightsKept = false;    // the child could not drop root's rights
  bool runAsIntended = true;  // false: the child did not report back
  bool restarted = false;
  char atRestart[Screen::rows][Screen::columns] = {};
  bool endedNormally = false;
  int exitCode = -1;
  char atEnd[Screen::rows][Screen::columns] = {};
};
static_assert(std::is_trivially_copyable_v<Observed>);

void copyScreen(const MemoryTerminal& terminal, char (&into)[Screen::rows][Screen::columns]) {
  for (int row = 1; row <= Screen::rows; ++row)
    std::memcpy(into[row - 1], terminal.row(row).data(), Screen::columns);
}

std::string rowOf(const char (&screen)[Screen::rows][Screen::columns], int row) {
  return std::string(screen[row - 1], Screen::columns);
}

class FaultTest : public DialogueTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Types the faulty attempt's entries and, after a fault, the worked
  // example's. The full disk lasts until the dialogue waits again.
  Observed observe(const FaultCase& fault) {
    Observed seen;
    std::optional<FileSizeLimit> limit;
    if (fault.sizeLimit != 0) limit.emplace(fault.sizeLimit);
    int waitsAtFirstEntry = 0;
    bool waiting = false;
    bool converting = false;
    terminal_.onPresent = [&](const Screen& shown) {
      if (!converting && fault.duringConversion != nullptr && terminal_.row(21) != blankRow) {
        converting = true;
        fault.duringConversion();
      }
      const bool now = shown.cursorVisible && shown.cursorRow == 10 && shown.cursorColumn == 49;
      if (now && !waiting && ++waitsAtFirstEntry == 2) {
        copyScreen(terminal_, seen.atRestart);
        seen.restarted = true;
        limit.reset();
      }
      waiting = now;
    };
    terminal_.type(entriesFor(fault.sourceName));
    if (fault.outcome != Outcome::converted) terminal_.type(workedEntries);
    try {
      seen.exitCode = runDialogue(console_, files_, state_);
      seen.endedNormally = true;
    } catch (const BreakExit&) {
    } catch (const std::logic_error&) {  // the keys ran out: the run hung
    }
    terminal_.onPresent = nullptr;
    copyScreen(terminal_, seen.atEnd);
    return seen;
  }

  // The same in a child that first gives up root's rights, if it has them.
  Observed observeUnprivileged(const FaultCase& fault) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
      ::close(channel[0]);
      Observed seen;
      constexpr uid_t nobody = 65534;
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                             setresuid(nobody, nobody, nobody) != 0)) {
        seen.rightsKept = true;  // a user namespace, say
      } else {
        seen = observe(fault);
      }
      const bool sent = write(channel[1], &seen, sizeof seen) == sizeof seen;
      _exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    Observed seen;
    const bool received = read(channel[0], &seen, sizeof seen) == sizeof seen;
    ::close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    seen.runAsIntended =
        received && seen.runAsIntended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return seen;
  }
};

TEST_P(FaultTest, IsReportedLosesNothingAndTheDialogueGoesOn) {
  const FaultCase& fault = GetParam();
  writeFile("PART.ISO", workedSource);
  const std::optional<std::string> source = fault.prepare();
  const std::string outputName = outputNameFor(fault.sourceName);

  const Observed seen = fault.unprivileged ? observeUnprivileged(fault) : observe(fault);
  // Whatever a case took away is given back, so that the source can be
  // read and the directory removed without root's rights.
  for (const auto& entry : fs::recursive_directory_iterator("."))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);

  if (seen.rightsKept) GTEST_SKIP() << "root's rights could not be given up here";
  ASSERT_TRUE(seen.runAsIntended);
  ASSERT_TRUE(seen.endedNormally);
  EXPECT_EQ(seen.exitCode, 0);
  if (source) {
    EXPECT_TRUE(readFile(fault.sourceName) == source) << "the source changed";
  }
  const std::optional<std::string> expected = fault.expectedOutput(source);
  const std::optional<std::string> written = readFile(outputName);
  EXPECT_EQ(written.has_value(), expected.has_value()) << outputName;
  if (written && expected) {
    EXPECT_EQ(written->size(), expected->size());
    EXPECT_TRUE(*written == *expected) << "the bore program differs";
  }

  if (fault.outcome == Outcome::converted) {
    EXPECT_FALSE(seen.restarted);
    EXPECT_EQ(rowOf(seen.atEnd, 12), rowWith(21, translatedInto + outputName + " !!!"));
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(written->ends_with(closingBlock));
    return;
  }

  ASSERT_TRUE(seen.restarted) << "the dialogue did not wait at its first entry again";
  EXPECT_EQ(rowOf(seen.atRestart, 15), rowWith(20, unknownError));
  EXPECT_EQ(rowOf(seen.atRestart, 16), rowWith(30, breakHint));
  // The banner again, the old entry still beside the first prompt.
  EXPECT_EQ(rowOf(seen.atRestart, 5), rowWith(5, bannerTitle));
  EXPECT_EQ(rowOf(seen.atRestart, 10), rowWith(5, sourceNamePrompt + fault.sourceName));
  const std::string progress = rowOf(seen.atRestart, 21);
  switch (fault.progress) {
    case Progress::none:
      EXPECT_EQ(progress, blankRow);
      break;
    case Progress::partial: {
      bool drawn = false;
      for (int percentage = 0; percentage < 100; percentage += 5)
        drawn = drawn || progress == progressRow(percentage);
      EXPECT_TRUE(drawn) << progress;
      break;
    }
    case Progress::complete:
      EXPECT_EQ(progress, progressRow(100));
      break;
  }
  // The next attempt starts from scratch and converts as usual.
  EXPECT_EQ(readFile("PART.tlv"), workedBoreProgram);
  EXPECT_EQ(rowOf(seen.atEnd, 12), rowWith(21, translatedInto + "PART.tlv !!!"));
}

INSTANTIATE_TEST_SUITE_P(Dialogue, FaultTest, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The long line is cut into lines of 255 bytes; the first one, which holds
// a Z, is the head and copied whole.
TEST_F(DialogueTest, LongFileWithoutALineEndIsReadInLinesOf255Bytes) {
  std::string source;
  while (source.size() < 1000) source += "G01 X5 Y5 Z-1 ";
  writeFile("SOURCE.ISO", source);
  terminal_.type(entriesFor("SOURCE.ISO"));

  ASSERT_EQ(run(), End::normally);

  const std::string written = readFile("SOURCE.tlv").value();
  EXPECT_EQ(written.substr(0, 257), source.substr(0, 255) + "\r\n");
}

// A FIFO or a device named as the bore program gets the general report at
// once, as a directory does, without waiting for the FIFO's reader; each
// stays as it was.
TEST_F(DialogueTest, ABoreProgramThatIsNoRegularFileGetsTheGeneralReport) {
  writeFile("FIFO.ISO", workedSource);
  writeFile("NULL.ISO", workedSource);
  ASSERT_EQ(mkfifo("FIFO.tlv", 0600), 0);
  fs::create_symlink("/dev/null", "NULL.tlv");
  for (const std::string name : {"FIFO", "NULL"}) {
    // Should the open wait for a reader all the same, one comes after a
    // while, so that the test fails instead of hanging.
    std::atomic<bool> ended = false;
    std::thread reader([&ended] {
      for (int wait = 0; wait < 300 && !ended; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int descriptor = ::open("FIFO.tlv", O_RDONLY | O_NONBLOCK);
      while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::close(descriptor);
    });
    typeThenBreakAtNextWait(terminal_, entriesFor(name + ".ISO"));
    const End end = run();
    ended = true;
    reader.join();

    EXPECT_EQ(end, End::byBreak) << name;
    EXPECT_EQ(row(15), rowWith(20, unknownError)) << name;
    EXPECT_EQ(row(16), rowWith(30, breakHint)) << name;
    EXPECT_EQ(readFile(name + ".ISO"), workedSource) << name;
  }
  EXPECT_TRUE(fs::is_fifo("FIFO.tlv"));
  EXPECT_TRUE(fs::is_character_file("NULL.tlv"));
}

}  // namespace
}  // namespace iso2tlv
