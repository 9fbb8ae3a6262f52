// The Khronos C++ bindings, without exceptions, for every driver from OpenCL 1.1 on.
#pragma once

#define CL_HPP_MINIMUM_OPENCL_VERSION 110
#define CL_HPP_TARGET_OPENCL_VERSION 120
#include <CL/opencl.hpp>

#include <string>

#include "vexa/utils/status.h"

namespace vexa {

// Such as "CL_INVALID_VALUE".
std::string OpenCLErrorToString(cl_int error);

// Logs an error and makes it VEXA_OUT_OF_RESOURCES.
VexaStatus StatusOf(cl_int error);

}  // namespace vexa
