#include "app/batch.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_options.h"
#include "check/check_source.h"
#include "check/checker.h"
#include "check/finding.h"
#include "check/line_ends.h"
#include "convert/conversion.h"
#include "preview/drawing.h"
#include "preview/recorder.h"
#include "textfile/failure.h"
#include "textfile/file_system.h"
#include "textfile/process_start.h"
#include "textfile/stop_signal.h"
#include "textfile/text_file.h"
#include "textfile/visible_text.h"

namespace iso2tlv {

namespace {

// The project's version, the one the package carries too.
constexpr std::string_view versionText = "iso2tlv " ISO2TLV_VERSION "\n";

constexpr std::string_view helpText =
    R"(Usage: iso2tlv [OPTIONS] SOURCE...
       iso2tlv --check [-s MM] [-z MM] [-f MM_PER_MIN] [-r MM_PER_MIN] SOURCE...
       iso2tlv
Convert ISO part programs into TALVIKON bore programs for the Bosch CC-300.
Without arguments iso2tlv asks for the same entries on its text screen.

Each SOURCE is written beside it, to its file name cut at the first '.',
with the extension .tlv added: PART.iso gives PART.tlv, ../jobs/A.B.C gives
../jobs/A.tlv; a '.' in a directory cuts nothing. A run in which two SOURCEs
would be written to one file, or one over another SOURCE, is refused before
anything is written. A bore program is written whole or not at all: an
existing one is replaced only by a complete one. A SOURCE is never changed.

Options:
  -s, --step MM             step between bore points in mm (required but
                            for --check)
  -z, --safety MM           safety height in mm (default 5)
  -f, --feed MM_PER_MIN     working feed in mm/min (default 100)
  -r, --rapid MM_PER_MIN    rapid feed in mm/min (default 1000)
  -o, --output FILE         write the bore program to FILE (one SOURCE only);
                            '-' writes it to standard output, and the summary
                            line goes to standard error
      --preview FILE        also draw the path and the bore points as an SVG
                            picture in FILE (one SOURCE only)
  -q, --quiet               print no summary line
  -w, --no-warnings         print no warnings
      --strict              a SOURCE with a warning fails: its bore program
                            is not written
      --check               only check each SOURCE, writing nothing; the
                            step is optional, and the bore blocks are
                            checked only with one
  -h, --help                print this help and exit
  -V, --version             print the version and exit

Each value must be a number in whole, such as 2, -1.5 or .5 (not 2,5). The
safety height and the feeds are written into the bore program exactly as
given. For each SOURCE converted a line like this one is printed:
  PART.iso -> PART.tlv: 1234 lines, 56 bore points

Where the bore program, although made by the rules, is likely not what the
SOURCE's author meant, a warning names the line and why, on standard
error, and the summary line counts them ("..., 56 bore points, 2 warnings"):
  PART.iso:12: warning: the head ends at a Z inside a comment; ... [head-end]
The bore program is the same with or without them.

Exit status:
  0  every SOURCE was converted (with --check: checked without a warning)
  1  at least one SOURCE failed, or standard output could not be written
     (reported on standard error; the other SOURCEs were still converted),
     or a SOURCE gave a warning with --check or --strict
  2  the command line is wrong, or two SOURCEs would be written to one file
     or one over another SOURCE (nothing is written)

Examples:
  iso2tlv -s 2 PART.iso
  iso2tlv --step=1.5 --safety=10 --feed=80 *.iso
  iso2tlv -qs2 -o - PART.iso > /dev/ttyS0
  iso2tlv --check -s 2 PART.iso

Full documentation: man iso2tlv
)";

// Not a failure: it ends the whole batch, not one source. A stop (Ctrl-C,
// an end request, a hangup, or a reader of standard output that went away)
// ends the pass at its next line, the temporary file goes, and the program
// then ends the way the stop would have ended it, as its caller expects.
struct Interrupted {};


std::string reasonFor(std::int16_t code) {
  switch (code) {
    case error::fileNotFound: return "no such file";
    case error::pathNotFound: return "no such directory";
    case error::accessDenied: return "permission denied";
    case error::isDirectory: return "is a directory";
    case error::diskFull: return "no space left on device";
    case error::fileTooLarge: return "file too large";
    case error::readPastEnd: return "read error: the file ended early";
    case error::platformFailure: return "read or write error";
    case error::deviceIoError: return "input/output error";
    case error::mediumError: return "the medium cannot be read or written";
    case error::writeProtected: return "read-only file system";
    case error::notSameDevice: return "not on the same file system";
    case error::driveNotReady: return "drive not ready";
    case error::tooManyFiles: return "too many open files";
    case error::badFileName: return "bad file name";
    case error::badFileMode: return "not a regular file";
    case error::outOfMemory: case error::textStorageFull: return "out of memory";
    case error::overflow: return "a number too large";
    case error::sameFile: return "output would overwrite the source";
    case error::sourceChanged: return "changed while it was converted";
    default: return "error " + std::to_string(code);
  }
}

// Hands the bytes over whole or raises the write's error.
void writeWhole(OpenFile& file, std::string_view bytes) {
  if (const std::int16_t failure = file.writeAll(bytes)) raiseError(failure);
}

void stopOnRequest() {
  if (stopRequested()) throw Interrupted{};
}

// Bytes of the gathered bore program moved per call to standard output: few
// calls, and a stop still waits for no more than one of them.
constexpr std::size_t sendBlockSize = 8 << 20;
constexpr std::size_t copyBlockSize = 1 << 20;

// Hands the gathered bore program to standard output by the platform's own
// copy, and reads and writes from where that has none.
void copyToStandardOutput(FileSystem& fileSystem, OpenFile& file) {
  const std::uint64_t size = fileSystem.status(file.handle()).size;
  std::uint64_t offset = 0;
  while (offset < size) {
    stopOnRequest();
    const std::optional<Transfer> sent =
        fileSystem.sendToStandardOutput(file.handle(), offset, sendBlockSize);
    if (!sent) break;
    if (sent->interrupted) continue;
    if (sent->error != 0) raiseError(sent->error);
    // None moved: left to the writes, which name the reason.
    if (sent->bytes == 0) break;
    offset += sent->bytes;
  }
  if (offset == size) return;
  const auto buffer = std::make_unique_for_overwrite<char[]>(copyBlockSize);
  for (;; offset += copyBlockSize) {
    const std::size_t got = file.readFully(offset, buffer.get(), copyBlockSize);
    if (const std::int16_t failure = fileSystem.writeToStandardOutput({buffer.get(), got}))
      raiseError(failure);
    if (got < copyBlockSize) return;
  }
}

std::string counted(std::int64_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

// ", 2 warnings" for the summary line; nothing without any.
std::string warningCount(const Findings& findings) {
  return findings.count() == 0 ? "" : ", " + counted(findings.count(), "warning");
}

// Each finding of a source's check as a diagnostic on standard error.
void printFindings(std::string_view source, const Findings& findings) {
  for (const Finding& finding : findings.inOrder())
    std::cerr << diagnosticLine(source, finding) << '\n';
}

// Where a conversion's check hands its findings: to be printed, and to be
// marked in the picture when one is drawn.
struct JobFindings final : FindingSink {
  JobFindings(std::string_view source, std::optional<PreviewRecorder>& recorder)
      : source(source), recorder(recorder) {}

  void take(Finding finding) override {
    if (recorder)
      recorder->mark(finding.line,
                     recorder->marksMore() ? diagnosticLine("", finding) : std::string(),
                     finding.count);
    printed.take(std::move(finding));
  }
  bool counted(std::int64_t line, std::string_view name) override {
    if ((recorder && recorder->marksMore()) || !printed.counted(line, name)) return false;
    if (recorder) recorder->mark(line, {}, 1);
    return true;
  }
  // The picture marks each line of a finding.
  bool keepsCounting() const override { return !recorder; }
  void countMore(std::string_view name, std::int64_t count, std::int64_t lastLine) override {
    printed.countMore(name, count, lastLine);
  }

  std::string_view source;
  std::optional<PreviewRecorder>& recorder;
  Findings printed;
};

// One source's conversion as batch mode runs it: what its stages share.
struct Job {
  Job(const BatchOptions& options, const std::string& source)
      : options(options), settings(options.settings) {
    settings.sourceName = source;
    settings.outputName = options.outputName.value_or(boreProgramNameFor(source));
    toStandardOutput = settings.outputName == "-";
    if (!toStandardOutput) files.startWriteBackWhileWriting();
    fillAxisLetters(conversion.axes);
  }

  const BatchOptions& options;
  ConversionSettings settings;
  bool toStandardOutput = false;
  FileSystem& fileSystem = platformFileSystem();
  // The bore program while it is written: beside its target, so that the
  // rename that completes it stays on one file system, or in the temporary
  // directory when it goes to standard output. Before the text files, so
  // that they are closed before it is removed.
  TemporaryFile boreProgram;
  TemporaryFile picture;
  Conversion conversion;
  // The source as it was before its first read, and a handle to it to see
  // whether it is still so.
  OpenFile source;
  FileStatus sourceBefore;
  TextFileTable files{fileSystem};
  // Only with a picture asked for: it needs a first pass for its extent.
  std::optional<PreviewRecorder> recorder;
  JobFindings findings{settings.sourceName, recorder};
  // The check beside the conversion, unless -w drops the warnings and
  // --strict does not ask for them.
  std::optional<Checker> checker;
};

// The files a failure is reported for. Sent to standard output, the bore
// program is gathered in a temporary file first.
enum class Blamed { source, boreProgram, picture, standardOutput };

std::string nameOf(Job& job, Blamed blamed) {
  switch (blamed) {
    case Blamed::source: return job.settings.sourceName;
    case Blamed::picture: return *job.options.previewName;
    case Blamed::standardOutput: return "standard output";
    case Blamed::boreProgram: break;
  }
  if (job.toStandardOutput) return "temporary file in " + job.fileSystem.temporaryDirectory();
  return job.settings.outputName;
}

// Standard output closed by whoever started the program stands on the null
// device: the bore program sent there would be lost, and the run reported
// as a success.
void refuseAClosedStandardOutput(Job& job) {
  if (job.toStandardOutput && standardOutputWasClosed())
    raiseError(error::platformFailure, "closed when the program started");
}

// Opening either output would empty the source.
void refuseToOverwriteTheSource(Job& job) {
  const std::string& source = job.settings.sourceName;
  if (!job.toStandardOutput)
    refuseSameFile(source, job.settings.outputName, job.fileSystem);
  else if (job.fileSystem.isStandardOutput(source))
    raiseError(error::sameFile);
  if (job.options.previewName) refuseSameFile(source, *job.options.previewName, job.fileSystem);
}

void noteTheSource(Job& job) {
  job.source = job.fileSystem.openForReading(job.settings.sourceName);
  job.sourceBefore = job.fileSystem.status(job.source.handle());
}

void measureThePlan(Job& job) {
  if (!job.options.previewName) return;
  job.recorder.emplace(layoutFor(
      measurePlanExtent(job.files, job.settings.sourceName, stopOnRequest), job.settings.step));
}

void openTheSource(Job& job) { job.files.openFile("I", sourceFile, job.settings.sourceName); }

// Before the pass, so that the picture knows which lines to mark when it
// gets to them.
void startTheCheck(Job& job) {
  if (job.options.noWarnings && !job.options.strict) return;
  job.checker.emplace(job.settings, true, job.findings);
  scanLineEnds(job.settings.sourceName, job.findings, job.fileSystem);
}

void openTheBoreProgram(Job& job) {
  job.boreProgram = job.toStandardOutput ? job.fileSystem.createTemporary()
                                         : job.fileSystem.createBeside(job.settings.outputName);
  job.files.openFile("O", boreFile, job.boreProgram.name());
}

void convertTheSource(Job& job) {
  // Passes of their own, so that the one without a picture pays nothing
  // for it, and the one with neither a picture nor a check nothing for
  // either. The recorder comes before the checker: a finding of the line
  // goes where the recorder has just put it.
  const BoreProgramWriter writeBoreProgram{job.settings, job.files};
  const auto stopAtLine = [](const Conversion&) { stopOnRequest(); };
  if (job.recorder)
    runPass(job.conversion, job.settings.step, job.files, stopAtLine,
            [&](const Conversion& decided, LineDecision decision) {
              writeBoreProgram(decided, decision);
              job.recorder->record(decided, decision);
              if (job.checker)
                job.checker->observe(decided, decision);
            });
  else if (job.checker)
    runPass(job.conversion, job.settings.step, job.files, stopAtLine,
            [&writeBoreProgram, &checker = *job.checker](const Conversion& decided,
                                                        LineDecision decision) {
              writeBoreProgram(decided, decision);
              checker.observe(decided, decision);
            });
  else
    runPass(job.conversion, job.settings.step, job.files, stopAtLine, writeBoreProgram);
  writeClosingBlock(job.settings, job.files, boreFile);
  if (job.checker) job.checker->finish();
}

// Synced before the rename puts it in the target's place, so that a crash
// after it cannot leave an empty or partial target. Gathered for standard
// output, it is thrown away once copied: a sync would protect nothing.
void completeTheBoreProgram(Job& job) {
  job.files.flushOutput();
  job.files.closeAllFiles();
  if (!job.toStandardOutput) job.boreProgram.file().sync();
}

void drawThePicture(Job& job) {
  if (!job.recorder) return;
  job.picture = job.fileSystem.createBeside(*job.options.previewName);
  writeWhole(job.picture.file(), previewSvg(*job.recorder, job.settings, job.conversion));
  job.picture.file().sync();
}

// A source written to while it was read (grown, cut short) gave a bore
// program made from two different files: it must not replace the target.
void checkTheSourceIsUnchanged(Job& job) {
  if (job.fileSystem.status(job.source.handle()) != job.sourceBefore)
    raiseError(error::sourceChanged);
}

void putTheBoreProgramInPlace(Job& job) {
  if (!job.toStandardOutput) job.boreProgram.replace(job.settings.outputName);
}

void sendTheBoreProgramOut(Job& job) {
  if (job.toStandardOutput) copyToStandardOutput(job.fileSystem, job.boreProgram.file());
}

void putThePictureInPlace(Job& job) {
  if (job.recorder) job.picture.replace(*job.options.previewName);
}

// On standard error when standard output holds the bore program, flushed
// there line by line so that it keeps its place among the error lines when
// both streams go to one pipe.
void printTheSummary(Job& job) {
  if (job.options.quiet) return;
  const std::string line = visibleText(job.settings.sourceName) + " -> " +
                           visibleText(nameOf(job, job.toStandardOutput ? Blamed::standardOutput
                                                                        : Blamed::boreProgram)) +
                           ": " + conversionCounts(job.conversion) +
                           warningCount(job.findings.printed) + "\n";
  if (job.toStandardOutput)
    std::cerr << line << std::flush;
  else if (const std::int16_t failure = job.fileSystem.writeToStandardOutput(line))
    raiseError(failure);
}

struct Stage {
  void (*run)(Job&);
  Blamed blamed;  // the file a failure in the stage is reported for
};

// In order. The bore program and the picture get into place only once both
// are complete, and with --strict only without a finding. A summary line
// that cannot be written fails its source, though its bore program is in
// place: each source gets a summary line or a report.
constexpr Stage makingStages[] = {
    {refuseAClosedStandardOutput, Blamed::standardOutput},
    {refuseToOverwriteTheSource, Blamed::source},
    {noteTheSource, Blamed::source},
    {measureThePlan, Blamed::source},
    {openTheSource, Blamed::source},
    {startTheCheck, Blamed::source},
    {openTheBoreProgram, Blamed::boreProgram},
    {convertTheSource, Blamed::source},
    {completeTheBoreProgram, Blamed::boreProgram},
    {drawThePicture, Blamed::picture},
    {checkTheSourceIsUnchanged, Blamed::source},
};
constexpr Stage placingStages[] = {
    {putTheBoreProgramInPlace, Blamed::boreProgram},
    {sendTheBoreProgramOut, Blamed::standardOutput},
    {putThePictureInPlace, Blamed::picture},
    {printTheSummary, Blamed::standardOutput},
};

// Memory running out within work is raised as the failure it is, so that
// a source's run ends at one catch of one kind. The picture's gathering
// and the check's messages are what grow with the source.
template <typename Work>
void failingWhenMemoryRunsOut(Work&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    raiseError(error::outOfMemory);
  }
}

Blamed blamedFor(const Stage& stage, std::int16_t code) {
  // Of the source's stages only the pass writes, and what it writes is the
  // bore program.
  const bool full = code == error::diskFull || code == error::fileTooLarge;
  if (full && stage.blamed == Blamed::source) return Blamed::boreProgram;
  return stage.blamed;
}

// Converts one source as the dialogue would with the same entries, and
// draws its picture if asked to; false when it failed, which has been
// reported.
bool convertOne(const BatchOptions& options, const std::string& source) {
  Job job(options, source);
  const Stage* running = makingStages;
  std::int16_t failed = 0;
  const char* platformReason = nullptr;
  try {
    for (const Stage& stage : makingStages) {
      running = &stage;
      failingWhenMemoryRunsOut([&] { stage.run(job); });
    }
    if (!options.noWarnings) printFindings(source, job.findings.printed);
    if (options.strict && job.findings.printed.count() > 0) {
      std::cerr << "iso2tlv: " << visibleText(source) << ": "
                << counted(job.findings.printed.count(), "warning")
                << " with --strict: the bore program is not written\n";
      return false;
    }
    for (const Stage& stage : placingStages) {
      running = &stage;
      failingWhenMemoryRunsOut([&] { stage.run(job); });
    }
  } catch (const Failure& failure) {
    failed = failure.code;
    platformReason = failure.reason;
  }
  if (failed != 0) {
    job.files.closeAllFiles();
    // A write that a stop signal broke off is no failure to report.
    if (stopRequested()) throw Interrupted{};
    std::cerr << "iso2tlv: " << visibleText(nameOf(job, blamedFor(*running, failed))) << ": "
              << (platformReason != nullptr ? platformReason : reasonFor(failed)) << '\n';
    return false;
  }
  return true;
}

// Checks one source, writing nothing: its diagnostics, then its summary
// line. False when it gave a finding or could not be read, which has been
// reported.
bool checkOne(const BatchOptions& options, const std::string& source) {
  Findings findings;
  std::string line;
  try {
    failingWhenMemoryRunsOut([&] {
      const Conversion checked =
          checkSource(source, options.settings, options.stepGiven, findings);
      printFindings(source, findings);
      const std::string warnings = counted(findings.count(), "warning");
      line = visibleText(source) + ": " +
             (options.stepGiven ? conversionCounts(checked) + ", " + warnings
                                : counted(checked.runningLineCount, "line") + ", " + warnings +
                                      " (no step given: the bore blocks are not checked)") +
             "\n";
    });
  } catch (const Failure& failure) {
    std::cerr << "iso2tlv: " << visibleText(source) << ": "
              << (failure.reason != nullptr ? failure.reason : reasonFor(failure.code)) << '\n';
    return false;
  }
  const std::int16_t failure = options.quiet ? 0 : platformFileSystem().writeToStandardOutput(line);
  if (failure != 0) {
    std::cerr << "iso2tlv: standard output: " << reasonFor(failure) << '\n';
    return false;
  }
  return findings.count() == 0;
}

// --check: nothing is written, so a stop signal may end the program at
// once, as it would by default.
int checkAll(const BatchOptions& options) {
  int exitCode = 0;
  for (const std::string& source : options.sources)
    if (!checkOne(options, source)) exitCode = 1;
  return exitCode;
}

// The help or the version; the exit code.
int print(std::string_view text) {
  const std::int16_t failure = platformFileSystem().writeToStandardOutput(text);
  if (failure == 0) return 0;
  std::cerr << "iso2tlv: standard output: " << reasonFor(failure) << '\n';
  return 1;
}

}  // namespace

int runBatch(const std::vector<std::string>& arguments) {
  const CommandLine line = parseCommandLine({arguments.begin(), arguments.end()});
  if (!line.usageError.empty()) {
    std::cerr << "iso2tlv: " << line.usageError << "\nTry 'iso2tlv --help'.\n";
    return 2;
  }
  const BatchOptions& options = line.options;
  if (options.help) return print(helpText);
  if (options.version) return print(versionText);
  if (options.check) return checkAll(options);
  const StopHandlers stopHandlers(StopsCaught::allTheCallerLeft);
  int exitCode = 0;
  try {
    for (const std::string& source : options.sources) {
      if (!convertOne(options, source)) exitCode = 1;
      if (stopRequested()) throw Interrupted{};
    }
  } catch (const Interrupted&) {
    endByStop();
  }
  return exitCode;
}

}  // namespace iso2tlv
