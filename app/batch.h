#pragma once

#include <string>
#include <vector>

namespace iso2tlv {

// The converter driven from the command line: iso2tlv [OPTIONS] SOURCE...,
// given the arguments after the program's name. Returns the exit code: 0
// all converted, 1 any failed, 2 usage error.
int runBatch(const std::vector<std::string>& arguments);

}  // namespace iso2tlv
