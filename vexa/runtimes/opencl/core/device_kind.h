// What the texts that a driver gives about itself mean to the engine.
#pragma once

#include <cstdint>
#include <string>

namespace vexa {

enum class GPUType : int32_t { QUALCOMM_ADRENO = 0, MALI = 1, PowerVR = 2, UNKNOWN = 3 };

// In ascending order.
enum class OpenCLVersion : int32_t {
  CL_VER_UNKNOWN = 0,
  CL_VER_1_0,
  CL_VER_1_1,
  CL_VER_1_2,
  CL_VER_2_0,
  CL_VER_2_1,
  CL_VER_3_0,
};

// The way in which a device takes memory that it shares with the CPU.
enum class IONType : int32_t { QUALCOMM_ION = 0, MTK_ION = 1, NONE_ION = 2 };

struct DeviceKind {
  GPUType gpu_type = GPUType::UNKNOWN;
  OpenCLVersion opencl_version = OpenCLVersion::CL_VER_UNKNOWN;
  std::string identity;  // the same for devices that can run each other's binaries
};

// From CL_DEVICE_NAME and CL_DEVICE_VERSION.
DeviceKind ClassifyDevice(const std::string& name, const std::string& version);

// Whether the driver with this CL_PLATFORM_VERSION can use binaries that were compiled for the same
// GPU under `cached_platform_info`. A newer Adreno driver can; any other must be the same.
bool IsCachedDriverCompatible(GPUType gpu_type, const std::string& platform_version,
                              const std::string& cached_platform_info);

}  // namespace vexa
