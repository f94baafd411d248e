#pragma once

namespace iso2tlv {

// The converter driven from the command line: iso2tlv [OPTIONS] SOURCE...
// Returns the exit code: 0 all converted, 1 any failed, 2 usage error.
int runBatch(int argc, char** argv);

}  // namespace iso2tlv
