// Defines the OpenCL API. The parameter types are read off the Khronos declarations.

// Hidden, so that neither the host nor the driver ever binds to a forwarder.
#define CL_API_ENTRY __attribute__((visibility("hidden")))

#include <tuple>
#include <type_traits>

#include "vexa/opencl_loader/opencl_library.h"
#include "vexa/opencl_loader/parameter_lists.h"
#include "vexa/utils/check.h"

namespace {

using vexa::OpenCLLibrary;

// What a function that the driver lacks answers. One that makes an object reports through its
// last parameter.
template <typename Result, typename... Parameters>
Result Unavailable(Parameters... arguments) {
  if constexpr (std::is_pointer_v<Result>) {
    [[maybe_unused]] auto last = std::get<sizeof...(arguments) - 1>(std::tuple(arguments...));
    if constexpr (std::is_same_v<decltype(last), cl_int*>) {
      if (last != nullptr) *last = CL_INVALID_PLATFORM;
    }
    return nullptr;
  } else {
    return CL_INVALID_PLATFORM;
  }
}

template <typename Result, typename... Parameters>
Result Forward(const char* name, Result (*entry)(Parameters...), Parameters... arguments) {
  if (entry == nullptr) return Unavailable<Result>(arguments...);
  const vexa::LatencyLogger latency_logger(3, name);
  return entry(arguments...);
}

}  // namespace

#define FORWARDER(name, arity)                                                       \
  OPENCL_RESULT(name) name(OPENCL_PARAMETERS(name, arity)) {                         \
    return Forward(#name, OpenCLLibrary::Get().name, OPENCL_ARGUMENTS(name, arity)); \
  }

VEXA_OPENCL_FUNCTIONS(FORWARDER)

// An OpenCL 1.x driver lacks this one, but has its predecessor, which takes only the property bits.
// No list at all asks for the defaults.
cl_command_queue clCreateCommandQueueWithProperties(cl_context context, cl_device_id device,
                                                    const cl_queue_properties* properties,
                                                    cl_int* error) {
  if (const auto entry = OpenCLLibrary::Get().clCreateCommandQueueWithProperties) {
    return Forward(__func__, entry, context, device, properties, error);
  }
  VEXA_VLOG(2) << "Fallback to clCreateCommandQueue";
  if (properties == nullptr || properties[0] == 0) {
    return clCreateCommandQueue(context, device, 0, error);
  }
  if (properties[0] != CL_QUEUE_PROPERTIES) {
    VEXA_FATAL("Unknown calling parameters, check the code here");
  }
  return clCreateCommandQueue(context, device, properties[1], error);
}
