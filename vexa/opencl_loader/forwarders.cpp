// Defines the OpenCL API. The parameter types are read off the Khronos declarations.

// Hidden, so that neither the host nor the driver ever binds to a forwarder.
#define CL_API_ENTRY __attribute__((visibility("hidden")))

#include <tuple>
#include <type_traits>

#include "vexa/opencl_loader/opencl_library.h"
#include "vexa/utils/check.h"

namespace {

using vexa::OpenCLLibrary;

template <typename Function>
struct Signature;

template <typename R, typename... Parameters>
struct Signature<R(Parameters...)> {
  using Result = R;
  template <size_t index>
  using Parameter = std::tuple_element_t<index, std::tuple<Parameters...>>;
};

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

// LIST_n(F, name) is F(name, 0), ..., F(name, n - 1).
#define LIST_1(F, name) F(name, 0)
#define LIST_2(F, name) LIST_1(F, name), F(name, 1)
#define LIST_3(F, name) LIST_2(F, name), F(name, 2)
#define LIST_4(F, name) LIST_3(F, name), F(name, 3)
#define LIST_5(F, name) LIST_4(F, name), F(name, 4)
#define LIST_6(F, name) LIST_5(F, name), F(name, 5)
#define LIST_7(F, name) LIST_6(F, name), F(name, 6)
#define LIST_8(F, name) LIST_7(F, name), F(name, 7)
#define LIST_9(F, name) LIST_8(F, name), F(name, 8)
#define LIST_10(F, name) LIST_9(F, name), F(name, 9)
#define LIST_11(F, name) LIST_10(F, name), F(name, 10)
#define LIST_12(F, name) LIST_11(F, name), F(name, 11)
#define LIST_13(F, name) LIST_12(F, name), F(name, 12)
#define LIST_14(F, name) LIST_13(F, name), F(name, 13)

#define PARAMETER(name, index) Signature<decltype(name)>::Parameter<index> argument##index
#define ARGUMENT(name, index) argument##index
#define FORWARDER(name, arity)                                                      \
  Signature<decltype(name)>::Result name(LIST_##arity(PARAMETER, name)) {           \
    return Forward(#name, OpenCLLibrary::Get().name, LIST_##arity(ARGUMENT, name)); \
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
