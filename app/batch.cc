#include "app/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_options.h"
#include "convert/conversion.h"
#include "preview/drawing.h"
#include "preview/recorder.h"
#include "textfile/failure.h"
#include "textfile/text_file.h"

namespace iso2tlv {

namespace {

// The project's version, the one the package carries too.
constexpr std::string_view versionText = "iso2tlv " ISO2TLV_VERSION "\n";

constexpr std::string_view helpText =
    R"(Usage: iso2tlv [OPTIONS] SOURCE...
       iso2tlv
Convert ISO part programs into TALVIKON bore programs for the Bosch CC-300.
Without arguments iso2tlv asks for the same entries on its text screen.

Each SOURCE is written to the same name cut at its first '.', with the
extension .tlv added: PART.iso gives PART.tlv, jobs/A.B.C gives jobs/A.tlv.
A bore program is written whole or not at all: an existing one is replaced
only by a complete one. A SOURCE is never changed.

Options:
  -s, --step MM             step between bore points in mm (required)
  -z, --safety MM           safety height in mm (default 5)
  -f, --feed MM_PER_MIN     working feed in mm/min (default 100)
  -r, --rapid MM_PER_MIN    rapid feed in mm/min (default 1000)
  -o, --output FILE         write the bore program to FILE (one SOURCE only);
                            '-' writes it to standard output, and the summary
                            line goes to standard error
      --preview FILE        also draw the path and the bore points as an SVG
                            picture in FILE (one SOURCE only)
  -q, --quiet               print no summary line
  -h, --help                print this help and exit
  -V, --version             print the version and exit

Each value must be a number in whole, such as 2, -1.5 or .5 (not 2,5). The
safety height and the feeds are written into the bore program exactly as
given. For each SOURCE converted a line like this one is printed:
  PART.iso -> PART.tlv: 1234 lines, 56 bore points

Exit status:
  0  every SOURCE was converted
  1  at least one SOURCE failed (reported on standard error; the others
     were still converted)
  2  the command line is wrong

Examples:
  iso2tlv -s 2 PART.iso
  iso2tlv --step=1.5 --safety=10 --feed=80 *.iso
  iso2tlv -qs2 -o - PART.iso > /dev/ttyS0
)";

// The signal that asked the batch to stop (SIGINT, SIGTERM, SIGHUP, or
// SIGPIPE from a reader of standard output that went away), 0 while none
// did. The pass stops at its next line, the temporary file goes, and the
// program then ends by that signal, as its caller expects.
std::atomic<int> stopSignal{0};

extern "C" void noteStopSignal(int signal) { stopSignal.store(signal); }

// Not a failure: it ends the whole batch, not one source.
struct Interrupted {};

void stopOnSignals() {
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

[[noreturn]] void endByStopSignal() {
  const int signal = stopSignal.load();
  std::cout.flush();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

// For the file system calls made here rather than through the text files.
std::int16_t errorFor(int platformError) {
  switch (platformError) {
    case ENOENT: case ENOTDIR: return error::pathNotFound;
    case EACCES: case EPERM: case EISDIR: return error::accessDenied;
    case EROFS: return error::writeProtected;
    case ENOSPC: case EDQUOT: case EFBIG: return error::diskFull;
    case EMFILE: case ENFILE: return error::tooManyFiles;
    case ENAMETOOLONG: return error::badFileName;
    case ENOMEM: return error::outOfMemory;
    case EIO: return error::deviceIoError;
    default: return error::platformFailure;
  }
}

[[noreturn]] void raisePlatformError() { raiseError(errorFor(errno)); }

std::string reasonFor(std::int16_t code) {
  switch (code) {
    case error::fileNotFound: return "no such file";
    case error::pathNotFound: return "no such directory";
    case error::accessDenied: return "permission denied or is a directory";
    case error::diskFull: return "disk full or file too large";
    case error::readPastEnd: return "read error: the file ended early";
    case error::platformFailure: return "read or write error";
    case error::deviceIoError: return "input/output error";
    case error::mediumError: return "the medium cannot be read or written";
    case error::writeProtected: return "read-only file system";
    case error::driveNotReady: return "drive not ready";
    case error::tooManyFiles: return "too many open files";
    case error::badFileName: return "bad file name";
    case error::badFileMode: return "not a regular file";
    case error::outOfMemory: case error::textStorageFull: return "out of memory";
    case error::overflow: return "a number too large";
    case error::sameFile: return "output would overwrite the source";
    default: return "error " + std::to_string(code);
  }
}

// The bore program while it is written, under a hidden name in the target's
// directory so that the rename that completes it stays on one file system.
// Removed again unless it got into place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // pattern ends in XXXXXX. The file is made with mode 0600; permissions
  // are those the finished bore program is to have.
  void create(std::string pattern, mode_t permissions) {
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0) raisePlatformError();
    path_ = std::move(pattern);
    if (::fchmod(descriptor_, permissions) != 0) raisePlatformError();
  }

  const std::string& path() const { return path_; }

  // The bytes the text files wrote through their own descriptor are the
  // same file's, so this one can make them durable.
  void sync() {
    if (::fsync(descriptor_) != 0) raisePlatformError();
  }

  void moveTo(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) raisePlatformError();
    path_.clear();
  }

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t count = ::write(descriptor_, bytes.data(), bytes.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) raisePlatformError();
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
  }

  void copyToStandardOutput() {
    std::cout.flush();
    char buffer[16384];
    for (off_t offset = 0;;) {
      const ssize_t got = ::pread(descriptor_, buffer, sizeof buffer, offset);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) raisePlatformError();
      if (got == 0) return;
      offset += got;
      for (ssize_t sent = 0; sent < got;) {
        const ssize_t count = ::write(STDOUT_FILENO, buffer + sent, static_cast<std::size_t>(got - sent));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) raisePlatformError();
        sent += count;
      }
    }
  }

 private:
  std::string path_;
  int descriptor_ = -1;
};

// "dir/PART.tlv" gives "dir/.PART.tlv.XXXXXX".
std::string patternBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".XXXXXX";
}

std::string patternInTemporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
         "/iso2tlv.XXXXXX";
}

// A replaced bore program keeps its permissions, as emptying it would; a
// new one gets those of a plain create. Only a regular file is replaced:
// the rename would put a plain file in the place of a device or a FIFO
// (-o /dev/null, a serial line) or of a symbolic link rather than the file
// it leads to, and fails on a directory.
mode_t permissionsFor(const std::string& target) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) raiseError(error::badFileMode);
    return status.st_mode & 0777;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void stopOnRequest() {
  if (stopSignal.load(std::memory_order_relaxed) != 0) throw Interrupted{};
}

// Converts one source as the dialogue would with the same entries, and
// draws its picture if asked to; false when it failed, which has been
// reported. The bore program and the picture get into place only once both
// are complete.
bool convertOne(const BatchOptions& options, const std::string& source) {
  ConversionSettings settings = options.settings;
  settings.sourceName = source;
  settings.outputName = options.outputName.value_or(outputNameFor(source));
  const bool toStandardOutput = settings.outputName == "-";
  const std::string targetShown = toStandardOutput ? "standard output" : settings.outputName;

  Conversion conversion;
  fillAxisLetters(conversion.axes);
  TextFileTable files;
  TemporaryFile temporary;
  TemporaryFile picture;
  // Only with a picture asked for: it needs a first pass for its extent.
  std::optional<PreviewRecorder> recorder;
  std::string_view failing = source;  // the file a failure is reported for
  std::int16_t failed = 0;
  try {
    refuseSameFile(source, toStandardOutput ? "/dev/stdout" : settings.outputName);
    if (options.previewName) {
      refuseSameFile(source, *options.previewName);
      recorder.emplace(layoutFor(measurePlanExtent(files, source, stopOnRequest), settings.step));
    }
    files.openFile("I", sourceFile, source);
    failing = targetShown;
    if (toStandardOutput)
      temporary.create(patternInTemporaryDirectory(), S_IRUSR | S_IWUSR);
    else
      temporary.create(patternBeside(settings.outputName), permissionsFor(settings.outputName));
    files.openFile("O", boreFile, temporary.path());
    failing = source;
    // Two passes of their own, so that the one without a picture pays
    // nothing for it.
    const BoreProgramWriter writeBoreProgram{settings, files};
    const auto stopAtLine = [](const Conversion&) { stopOnRequest(); };
    if (recorder)
      runPass(conversion, settings.step, files, stopAtLine,
              [&](const Conversion& decided, LineDecision decision) {
                writeBoreProgram(decided, decision);
                recorder->record(decided, decision);
              });
    else
      runPass(conversion, settings.step, files, stopAtLine, writeBoreProgram);
    writeClosingBlock(settings, files, boreFile);
    failing = targetShown;
    files.flushOutput();
    files.closeAllFiles();
    temporary.sync();
    if (recorder) {
      failing = *options.previewName;
      picture.create(patternBeside(*options.previewName), permissionsFor(*options.previewName));
      picture.write(previewSvg(*recorder, settings, conversion));
      picture.sync();
      failing = targetShown;
    }
    if (toStandardOutput)
      temporary.copyToStandardOutput();
    else
      temporary.moveTo(settings.outputName);
    if (recorder) {
      failing = *options.previewName;
      picture.moveTo(*options.previewName);
    }
  } catch (const Failure& failure) {
    failed = failure.code;
  } catch (const std::bad_alloc&) {
    // The picture's gathering is what grows with the source.
    failed = error::outOfMemory;
  }
  if (failed != 0) {
    files.closeAllFiles();
    // A write that a stop signal broke off is no failure to report.
    if (stopSignal.load() != 0) throw Interrupted{};
    // A write that fails in the middle of the pass is the bore program's.
    if (failed == error::diskFull && failing == source) failing = targetShown;
    std::cerr << "iso2tlv: " << failing << ": " << reasonFor(failed) << '\n';
    return false;
  }
  // Flushed line by line so that it keeps its place among the error lines
  // when both streams go to one pipe.
  if (!options.quiet)
    (toStandardOutput ? std::cerr : std::cout)
        << source << " -> " << targetShown << ": " << conversionCounts(conversion) << std::endl;
  return true;
}

}  // namespace

int runBatch(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = parseCommandLine(arguments);
  if (!line.usageError.empty()) {
    std::cerr << "iso2tlv: " << line.usageError << "\nTry 'iso2tlv --help'.\n";
    return 2;
  }
  const BatchOptions& options = line.options;
  if (options.help) {
    std::cout << helpText;
    return 0;
  }
  if (options.version) {
    std::cout << versionText;
    return 0;
  }
  stopOnSignals();
  int exitCode = 0;
  try {
    for (const std::string& source : options.sources) {
      if (!convertOne(options, source)) exitCode = 1;
      if (stopSignal.load() != 0) throw Interrupted{};
    }
  } catch (const Interrupted&) {
    endByStopSignal();
  }
  std::cout.flush();
  return exitCode;
}

}  // namespace iso2tlv
