// Preloaded in front of an OpenCL implementation that takes one thread at a time: each call of the
// API waits until no other thread is inside it. A call that the implementation makes of its own
// API comes back through here, on the same thread.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <CL/cl_ext.h>

#include "vexa/opencl_loader/opencl_functions.h"
#include "vexa/opencl_loader/parameter_lists.h"

namespace {

std::recursive_mutex inside_the_api;
int calls = 0;  // under the lock

// A library that found the implementation by another way would have raced past the lock.
struct CallsAtExit {
  ~CallsAtExit() {
    std::fprintf(stderr, "%d OpenCL calls, one at a time\n", calls);
    if (calls == 0) std::_Exit(EXIT_FAILURE);
  }
} calls_at_exit;

template <typename Function>
Function* next_definition(const char* name) {
  void* address = dlsym(RTLD_NEXT, name);
  if (address == nullptr) {
    std::fprintf(stderr, "%s is not in the OpenCL implementation that follows\n", name);
    std::abort();
  }
  return reinterpret_cast<Function*>(address);
}

}  // namespace

#define SERIAL(name, arity)                                                         \
  extern "C" __attribute__((visibility("default"))) OPENCL_RESULT(name)             \
      name(OPENCL_PARAMETERS(name, arity)) {                                        \
    static decltype(&::name) const next = next_definition<decltype(::name)>(#name); \
    const std::lock_guard lock(inside_the_api);                                     \
    ++calls;                                                                        \
    return next(OPENCL_ARGUMENTS(name, arity));                                     \
  }

VEXA_OPENCL_FUNCTIONS(SERIAL)
SERIAL(clCreateCommandQueueWithProperties, 4)
