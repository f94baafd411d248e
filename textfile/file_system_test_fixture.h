#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/temporary_directory.h"
#include "textfile/file_system.h"

namespace iso2tlv {

// The platform's file system, in a fresh directory of the test's own.
class FileSystemTest : public testing::Test {
 protected:
  std::string path(std::string_view name) const { return (dir_ / name).string(); }
  std::ptrdiff_t entries() const {
    return std::distance(std::filesystem::directory_iterator(dir_),
                         std::filesystem::directory_iterator());
  }

  FileSystem& fileSystem = platformFileSystem();
  TemporaryDirectory temporary_;
  const std::filesystem::path dir_ = temporary_.path();
};

}  // namespace iso2tlv
