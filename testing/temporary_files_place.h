#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace iso2tlv {

// For tests: while one lives, the platform's temporary files go into the
// directory given (TMPDIR on POSIX, TMP on Windows names it); the setting
// found is given back when it goes.
class TemporaryFilesPlace {
 public:
  explicit TemporaryFilesPlace(const std::filesystem::path& directory);
  ~TemporaryFilesPlace();
  TemporaryFilesPlace(const TemporaryFilesPlace&) = delete;
  TemporaryFilesPlace& operator=(const TemporaryFilesPlace&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace iso2tlv
