#pragma once

#include <cstdint>

namespace iso2tlv {

// Heap allocations made through operator new so far in this program. The
// replaced operators live in their own file: inlined into their callers,
// g++ takes their malloc and free for a mismatch.
std::int64_t allocationCount();

}  // namespace iso2tlv
