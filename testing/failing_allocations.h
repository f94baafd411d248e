#pragma once

#include <cstddef>
#include <cstdint>

#include "testing/raised_code.h"

namespace iso2tlv {

// For tests: while one lives, every operator new of this program for at
// least `smallestFailing` bytes (by default every one) fails with
// std::bad_alloc, as if memory had run out.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t smallestFailing = 0);
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
  ~FailingAllocations();
};

// The code the call raised with no memory to be had, 0 when none.
template <typename Call>
std::int16_t raisedWithoutMemory(Call&& call) {
  FailingAllocations noMemory;
  return raisedCode(call);
}

}  // namespace iso2tlv
