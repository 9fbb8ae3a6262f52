/*
 * Counts the calls of selected OpenCL functions and can make one of them fail as if the device had
 * run out of resources. Each WRAP defines the __wrap_ function that the linker's --wrap option
 * puts in a function's place, and __real_ leads on to the driver. An OpenclFaults sets the
 * process-wide plan and its destructor clears it; without a plan every call passes through
 * uncounted. A mutex guards the plan, since calls may come from several threads. Two such objects
 * must not overlap, because they would share the one pointer.
 */
#include "tests/endurance/opencl_faults.h"

#include <CL/cl.h>

#include <mutex>
#include <tuple>

namespace qohdr::test {
namespace {

struct Plan {
  std::string function;
  int failing_call = -1;
  std::map<std::string, int> calls = {};
};

std::mutex plan_mutex;
Plan* plan = nullptr;

bool fails_now(const char* function) {
  const std::lock_guard lock(plan_mutex);
  // Counts first, whatever the function, and compares the count before the increment: 2 fails the
  // third call, and -1 none.
  return plan && plan->calls[function]++ == plan->failing_call && function == plan->function;
}

// A function that makes an object reports through its last parameter.
template <typename Result, typename... Parameters>
Result call_or_fail(const char* name, Result (*real)(Parameters...), Parameters... arguments) {
  // The lock is already released here, so the real calls may overlap.
  if (!fails_now(name)) return real(arguments...);
  // OpenCL handles are pointers, and so is a mapped address. Callers may pass no status pointer,
  // which is checked before the write.
  if constexpr (std::is_pointer_v<Result>) {
    cl_int* status = std::get<sizeof...(arguments) - 1>(std::tuple(arguments...));
    if (status) *status = CL_OUT_OF_RESOURCES;
    return nullptr;
  } else {
    return CL_OUT_OF_RESOURCES;
  }
}

}  // namespace

OpenclFaults::OpenclFaults() : OpenclFaults("", -1) {}

OpenclFaults::OpenclFaults(const std::string& function, int failing_call) {
  const std::lock_guard lock(plan_mutex);
  plan = new Plan{function, failing_call};
}

OpenclFaults::~OpenclFaults() {
  const std::lock_guard lock(plan_mutex);
  delete plan;
  plan = nullptr;
}

// A copy, so it stays valid after the object and its plan are gone.
std::map<std::string, int> OpenclFaults::calls() const {
  const std::lock_guard lock(plan_mutex);
  return plan->calls;
}

}  // namespace qohdr::test

// Strips the parentheses that carry an argument list through WRAP as one macro argument.
#define UNPACK(...) __VA_ARGS__
#define WRAP(Result, name, parameters, arguments)                             \
  extern "C" decltype(name) __real_##name;                                    \
  extern "C" Result __wrap_##name parameters {                                \
    return qohdr::test::call_or_fail(#name, __real_##name, UNPACK arguments); \
  }

// What every enqueueing call ends with.
#define EVENTS cl_uint n, const cl_event *after, cl_event *done

using Queue = cl_command_queue;

// clang-format off
WRAP(cl_int, clBuildProgram,
     (cl_program a, cl_uint b, const cl_device_id* c, const char* d, void (*e)(cl_program, void*), void* f),
     (a, b, c, d, e, f))
WRAP(cl_mem, clCreateBuffer, (cl_context a, cl_mem_flags b, size_t c, void* d, cl_int* e), (a, b, c, d, e))
WRAP(cl_context, clCreateContext,
     (const cl_context_properties* a, cl_uint b, const cl_device_id* c,
      void (*d)(const char*, const void*, size_t, void*), void* e, cl_int* f),
     (a, b, c, d, e, f))
WRAP(cl_kernel, clCreateKernel, (cl_program a, const char* b, cl_int* c), (a, b, c))
WRAP(cl_int, clEnqueueCopyBuffer, (Queue q, cl_mem a, cl_mem b, size_t c, size_t d, size_t e, EVENTS),
     (q, a, b, c, d, e, n, after, done))
WRAP(cl_int, clEnqueueFillBuffer, (Queue q, cl_mem a, const void* b, size_t c, size_t d, size_t e, EVENTS),
     (q, a, b, c, d, e, n, after, done))
WRAP(void*, clEnqueueMapBuffer,
     (Queue q, cl_mem a, cl_bool b, cl_map_flags c, size_t d, size_t e, EVENTS, cl_int* f),
     (q, a, b, c, d, e, n, after, done, f))
WRAP(cl_int, clEnqueueNDRangeKernel,
     (Queue q, cl_kernel a, cl_uint b, const size_t* c, const size_t* d, const size_t* e, EVENTS),
     (q, a, b, c, d, e, n, after, done))
WRAP(cl_int, clEnqueueReadBuffer, (Queue q, cl_mem a, cl_bool b, size_t c, size_t d, void* e, EVENTS),
     (q, a, b, c, d, e, n, after, done))
WRAP(cl_int, clEnqueueUnmapMemObject, (Queue q, cl_mem a, void* b, EVENTS), (q, a, b, n, after, done))
WRAP(cl_int, clEnqueueWriteBuffer, (Queue q, cl_mem a, cl_bool b, size_t c, size_t d, const void* e, EVENTS),
     (q, a, b, c, d, e, n, after, done))
WRAP(cl_int, clFinish, (Queue q), (q))
WRAP(cl_int, clSetKernelArg, (cl_kernel a, cl_uint b, size_t c, const void* d), (a, b, c, d))
// clang-format on
