#pragma once

#include <filesystem>

namespace iso2tlv {

// For tests: while one lives, this process's standard output and standard
// error go into two files, as a shell's >out 2>err (>>out when appending)
// sends them; both are given back as found when it goes.
class CapturedOutput {
 public:
  CapturedOutput(const std::filesystem::path& out, const std::filesystem::path& err, bool append);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

 private:
  int savedOut_;
  int savedErr_;
};

}  // namespace iso2tlv
