#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "tests/fuzz/fuzz_target.h"

namespace fuzz {
namespace {

std::atomic<size_t> largest_allocation = SIZE_MAX;

size_t granted(size_t bytes) {
  return bytes <= largest_allocation ? bytes : throw std::bad_alloc();
}

}  // namespace

void expect(bool kept, const char* promise) {
  if (kept) return;
  std::fprintf(stderr, "A broken promise: %s\n", promise);
  std::abort();
}

AllocationLimit::AllocationLimit(size_t bytes) { largest_allocation = bytes; }
AllocationLimit::~AllocationLimit() { largest_allocation = SIZE_MAX; }

// The linker sends new, new[] and posix_memalign here. The sanitizer's own limit would not do: it
// ends the process where `new` should throw.
extern "C" {
void* __real__Znwm(size_t);
void* __real__Znam(size_t);
int __real_posix_memalign(void**, size_t, size_t);

void* __wrap__Znwm(size_t bytes) { return __real__Znwm(granted(bytes)); }
void* __wrap__Znam(size_t bytes) { return __real__Znam(granted(bytes)); }
int __wrap_posix_memalign(void** block, size_t alignment, size_t bytes) {
  return bytes <= largest_allocation ? __real_posix_memalign(block, alignment, bytes) : ENOMEM;
}
}

}  // namespace fuzz
