#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "textfile/process_start.h"

namespace iso2tlv {

namespace {
bool outputWasClosed = false;
}  // namespace

bool prepareProcess() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    if (descriptor == STDOUT_FILENO) outputWasClosed = true;
    // open() takes the lowest free number: this one, as those below it are
    // open by now.
    if (::open("/dev/null", O_RDWR) != descriptor) return false;
  }
  // The write then fails with EFBIG instead.
  ::signal(SIGXFSZ, SIG_IGN);
  return true;
}

bool standardOutputWasClosed() { return outputWasClosed; }

}  // namespace iso2tlv
