#include <cstdlib>

#include "testing/temporary_files_place.h"

namespace iso2tlv {

// GetTempPathW looks at TMP first. _putenv_s sets the process's own
// environment too, which it reads; an empty value removes the name.
TemporaryFilesPlace::TemporaryFilesPlace(const std::filesystem::path& directory) {
  if (const char* found = std::getenv("TMP")) saved_ = found;
  _putenv_s("TMP", directory.string().c_str());
}

TemporaryFilesPlace::~TemporaryFilesPlace() { _putenv_s("TMP", saved_ ? saved_->c_str() : ""); }

}  // namespace iso2tlv
