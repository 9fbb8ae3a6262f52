// Spells out an OpenCL function's parameters from its Khronos declaration and its arity, so that a
// file can define the API from the list in opencl_functions.h:
//
//   OPENCL_RESULT(clFinish) clFinish(OPENCL_PARAMETERS(clFinish, 1)) {
//     return entry(OPENCL_ARGUMENTS(clFinish, 1));
//   }
#pragma once

#include <CL/cl.h>

#include <tuple>

namespace vexa::opencl_declaration {

template <typename Function>
struct Signature;

template <typename R, typename... Parameters>
struct Signature<R(Parameters...)> {
  using Result = R;
  template <size_t index>
  using Parameter = std::tuple_element_t<index, std::tuple<Parameters...>>;
};

}  // namespace vexa::opencl_declaration

#define OPENCL_RESULT(name) ::vexa::opencl_declaration::Signature<decltype(::name)>::Result
#define OPENCL_PARAMETERS(name, arity) OPENCL_LIST_##arity(OPENCL_PARAMETER, name)
#define OPENCL_ARGUMENTS(name, arity) OPENCL_LIST_##arity(OPENCL_ARGUMENT, name)

#define OPENCL_PARAMETER(name, index) \
  ::vexa::opencl_declaration::Signature<decltype(::name)>::Parameter<index> argument##index
#define OPENCL_ARGUMENT(name, index) argument##index

// OPENCL_LIST_n(F, name) is F(name, 0), ..., F(name, n - 1).
#define OPENCL_LIST_1(F, name) F(name, 0)
#define OPENCL_LIST_2(F, name) OPENCL_LIST_1(F, name), F(name, 1)
#define OPENCL_LIST_3(F, name) OPENCL_LIST_2(F, name), F(name, 2)
#define OPENCL_LIST_4(F, name) OPENCL_LIST_3(F, name), F(name, 3)
#define OPENCL_LIST_5(F, name) OPENCL_LIST_4(F, name), F(name, 4)
#define OPENCL_LIST_6(F, name) OPENCL_LIST_5(F, name), F(name, 5)
#define OPENCL_LIST_7(F, name) OPENCL_LIST_6(F, name), F(name, 6)
#define OPENCL_LIST_8(F, name) OPENCL_LIST_7(F, name), F(name, 7)
#define OPENCL_LIST_9(F, name) OPENCL_LIST_8(F, name), F(name, 8)
#define OPENCL_LIST_10(F, name) OPENCL_LIST_9(F, name), F(name, 9)
#define OPENCL_LIST_11(F, name) OPENCL_LIST_10(F, name), F(name, 10)
#define OPENCL_LIST_12(F, name) OPENCL_LIST_11(F, name), F(name, 11)
#define OPENCL_LIST_13(F, name) OPENCL_LIST_12(F, name), F(name, 12)
#define OPENCL_LIST_14(F, name) OPENCL_LIST_13(F, name), F(name, 13)
