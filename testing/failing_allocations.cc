#include "testing/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Test-only switch of the replaced operator new below.
bool allocationsFail = false;

}  // namespace

namespace iso2tlv {

FailingAllocations::FailingAllocations() { allocationsFail = true; }
FailingAllocations::~FailingAllocations() { allocationsFail = false; }

}  // namespace iso2tlv

// operator new[] and delete[] forward to these by default.
void* operator new(std::size_t size) {
  if (!allocationsFail)
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
