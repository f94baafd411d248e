#pragma once

#include <cstdint>
#include <exception>

namespace iso2tlv {

// The error codes, raised by the service that meets the failure. The
// dialogue's report tells apart two of them: fileNotFound and the
// converter's own sameFile; every other code gets the general report.
// Batch mode names each code in words.
namespace error {
inline constexpr std::int16_t outOfRange = 5;
inline constexpr std::int16_t overflow = 6;
inline constexpr std::int16_t outOfMemory = 7;
inline constexpr std::int16_t textStorageFull = 14;
inline constexpr std::int16_t textTooLong = 15;
inline constexpr std::int16_t outOfPaper = 27;
inline constexpr std::int16_t platformFailure = 51;
inline constexpr std::int16_t fileNotFound = 53;
inline constexpr std::int16_t badFileMode = 54;
inline constexpr std::int16_t fileAlreadyOpen = 55;
inline constexpr std::int16_t deviceIoError = 57;
inline constexpr std::int16_t diskFull = 61;
inline constexpr std::int16_t readPastEnd = 62;
inline constexpr std::int16_t badFileName = 64;
inline constexpr std::int16_t tooManyFiles = 67;
inline constexpr std::int16_t writeProtected = 70;
inline constexpr std::int16_t driveNotReady = 71;
inline constexpr std::int16_t mediumError = 72;
inline constexpr std::int16_t notSameDevice = 74;
inline constexpr std::int16_t accessDenied = 75;
inline constexpr std::int16_t pathNotFound = 76;
// The converter's own: the output name names the source file itself.
inline constexpr std::int16_t sameFile = 100;
// Finer than 75 and 61, so that batch mode can say which it was; the
// dialogue gives them the general report, as it gives those.
inline constexpr std::int16_t isDirectory = 101;
inline constexpr std::int16_t fileTooLarge = 102;
// The converter's own: batch mode's source was written to while it was read.
inline constexpr std::int16_t sourceChanged = 103;
// The converter's own: a read or a write that a stop request broke off. It
// only carries the run to where the stop is acted on (the dialogue's break,
// batch mode's end), so it is never reported.
inline constexpr std::int16_t stopped = 104;
}  // namespace error

// The one way a failure travels: thrown by raiseError, caught only where the
// dialogue restarts (or, in batch mode, where one source's conversion ends).
struct Failure : std::exception {
  explicit Failure(std::int16_t code, const char* reason = nullptr) : code(code), reason(reason) {}
  const char* what() const noexcept override;

  std::int16_t code;
  // The platform's own words for a failure whose code says less, as the
  // general code 51 does for a file another program holds open; nullptr
  // when the code says it all. Batch mode names it instead of the code.
  const char* reason;
};

[[noreturn]] void raiseError(std::int16_t code);
// For a platform failure the code table reads only as the general code.
[[noreturn]] void raiseError(std::int16_t code, const char* reason);

}  // namespace iso2tlv
