/*
 * Points TMPDIR elsewhere for the object's lifetime, then restores the old value, or unsets the
 * variable if there was none.
 */
#include <cstdlib>

#include "testing/temporary_files_place.h"

namespace iso2tlv {

TemporaryFilesPlace::TemporaryFilesPlace(const std::filesystem::path& directory) {
  if (const char* found = std::getenv("TMPDIR")) saved_ = found;
  setenv("TMPDIR", directory.c_str(), 1);
}

TemporaryFilesPlace::~TemporaryFilesPlace() {
  if (saved_)
    setenv("TMPDIR", saved_->c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace iso2tlv
