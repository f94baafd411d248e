#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace iso2tlv {

// For tests: a fresh, empty directory of the test's own, removed with all it
// holds when the guard goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    // create_directory makes a new one or reports one already there, so
    // tests running side by side never share one.
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    std::random_device random;
    for (;;) {
      path_ = parent / ("iso2tlv-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_)) return;
    }
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace iso2tlv
