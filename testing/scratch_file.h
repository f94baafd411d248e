#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "testing/fuzz_expect.h"

namespace iso2tlv {

// For fuzz targets, POSIX only: a file of the process's own in $TMPDIR
// (else /dev/shm), written anew for every input. Its name goes at once, so
// no way out of the process, a crash included, leaves it behind; the
// converter opens it by its descriptor's name.
class ScratchFile {
 public:
  ScratchFile() {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory != nullptr && *directory != '\0' ? directory
                                                                                : "/dev/shm") +
                          "/iso2tlv_fuzz.XXXXXX";
    descriptor_ = mkstemp(pattern.data());
    FUZZ_EXPECT(descriptor_ >= 0);
    unlink(pattern.c_str());
    name_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  void write(std::string_view bytes) {
    FUZZ_EXPECT(ftruncate(descriptor_, 0) == 0);
    for (off_t offset = 0; !bytes.empty();) {
      const ssize_t written = pwrite(descriptor_, bytes.data(), bytes.size(), offset);
      FUZZ_EXPECT(written > 0);
      bytes.remove_prefix(static_cast<std::size_t>(written));
      offset += written;
    }
  }
  const std::string& name() const { return name_; }

 private:
  int descriptor_ = -1;
  std::string name_;
};

}  // namespace iso2tlv
