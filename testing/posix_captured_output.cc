/*
 * Switches the descriptors themselves, so output that bypasses the C++ streams is captured too.
 */
#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "testing/captured_output.h"

namespace iso2tlv {

// Flushing comes first, or text buffered earlier would land in the capture files.
CapturedOutput::CapturedOutput(const std::filesystem::path& out, const std::filesystem::path& err,
                               bool append)
    : savedOut_((std::cout.flush(), std::cerr.flush(), dup(STDOUT_FILENO))),
      savedErr_(dup(STDERR_FILENO)) {
  const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
  const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(outFile, STDOUT_FILENO);
  dup2(errFile, STDERR_FILENO);
  close(outFile);
  close(errFile);
}

CapturedOutput::~CapturedOutput() {
  // Flushed while the descriptors still lead to the files, or captured text would reach the
  // restored output.
  std::cout.flush();
  std::cerr.flush();
  dup2(savedOut_, STDOUT_FILENO);
  dup2(savedErr_, STDERR_FILENO);
  close(savedOut_);
  close(savedErr_);
}

}  // namespace iso2tlv
