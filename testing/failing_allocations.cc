#include "testing/failing_allocations.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Test-only switch of the replaced operator new below: the smallest size
// that fails.
std::size_t smallestFailing = SIZE_MAX;

}  // namespace

namespace iso2tlv {

FailingAllocations::FailingAllocations(std::size_t smallest) { smallestFailing = smallest; }
FailingAllocations::~FailingAllocations() { smallestFailing = SIZE_MAX; }

}  // namespace iso2tlv

// operator new[] and delete[] forward to these by default.
void* operator new(std::size_t size) {
  if (size < smallestFailing)
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// What std::stable_sort asks for its buffer: it must come from the same
// heap the replaced delete gives back to.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size >= smallestFailing) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
