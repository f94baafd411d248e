#pragma once

#include <string>
#include <vector>

namespace iso2tlv {

// Where the program starts: its arguments after its name, in UTF-8, with
// standard error ready to take bytes as they are. On POSIX the arguments
// are the bytes given; on Windows they come from the UTF-16 command line,
// so that a name in any script (Cyrillic included) reaches the file system
// whole, and standard error no longer turns LF into CR LF, so that the
// messages end as they do on Linux. (Standard output is written through the
// file system, which never translates.)
std::vector<std::string> startProgram(int argc, char** argv);

}  // namespace iso2tlv
