#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace iso2tlv {

// For tests: runs a program as a user's shell would, in the directory
// given, with the arguments given, nothing on standard input, standard
// output into out (appended to when asked) and standard error into err.
// The exit code; -1 when the program did not end by itself.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& directory, const std::filesystem::path& out,
               const std::filesystem::path& err, bool appendOut = false);

}  // namespace iso2tlv
