// The codes of the GPU makers' OpenCL extensions that the Khronos headers lack.
#pragma once

#include <CL/cl.h>

namespace vexa::qualcomm {

inline constexpr cl_kernel_work_group_info kKernelWaveSize = 0xAA02;

// Context properties. The three codes after each are its values: high, normal and low.
inline constexpr cl_context_properties kPerfHint = 0x40C2;
inline constexpr cl_context_properties kPriorityHint = 0x40C9;

}  // namespace vexa::qualcomm
