#include "vexa/runtimes/opencl/core/device_kind.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

using enum GPUType;
using enum OpenCLVersion;

TEST(DeviceKind, IsReadFromNameAndVersion) {
  const struct {
    std::string name, version;
    DeviceKind kind;
  } kCases[] = {
      {"QUALCOMM Adreno(TM)",
       "OpenCL 2.0 Adreno(TM) 640",
       {QUALCOMM_ADRENO, CL_VER_2_0, "Adreno(TM) 640"}},
      {"QUALCOMM Adreno(TM)", "OpenCL 1.2", {QUALCOMM_ADRENO, CL_VER_1_2, ""}},
      {"QUALCOMM Adreno(TM) 640", "OpenCL 3.0 x", {UNKNOWN, CL_VER_3_0, "QUALCOMM Adreno(TM) 640"}},
      {"PowerVR Mali", "OpenCL 1.0 x", {MALI, CL_VER_1_0, "PowerVR Mali"}},
      {"PowerVR GE8320", "OpenCL 2.2 x", {PowerVR, CL_VER_UNKNOWN, "PowerVR GE8320"}},
      {"cpu", "", {UNKNOWN, CL_VER_UNKNOWN, "cpu"}},
  };
  for (const auto& [name, version, expected] : kCases) {
    const DeviceKind kind = ClassifyDevice(name, version);
    EXPECT_EQ(kind.gpu_type, expected.gpu_type) << name;
    EXPECT_EQ(kind.opencl_version, expected.opencl_version) << version;
    EXPECT_EQ(kind.identity, expected.identity);
  }
}

TEST(DeviceKind, OnlyANewerAdrenoDriverTakesOldBinaries) {
  const struct {
    GPUType gpu;
    std::string current, cached;
    bool compatible;
  } kCases[] = {
      {MALI, "OpenCL 2.0 r19", "OpenCL 2.0 r19", true},
      {MALI, "OpenCL 2.0 Date: 04/03/19", "OpenCL 2.0 Date: 04/02/19", false},
      {QUALCOMM_ADRENO, "Date: 01/01/18 Remote Branch: a", "Date: 04/02/19 Remote Branch: a", true},
      {QUALCOMM_ADRENO, "Date: 04/02/19 Remote Branch: b", "Date: 04/02/2019 Remote Branch: a",
       true},
      {QUALCOMM_ADRENO, "Date: 01/01/20", "Date: 12/31/19", true},
      {QUALCOMM_ADRENO, "Date: 03/30/19", "Date: 04/02/19", false},
      {QUALCOMM_ADRENO, "Date: 04/20 Remote Branch:", "Date: 04/02/19 Remote Branch:", false},
  };
  for (const auto& [gpu, current, cached, compatible] : kCases) {
    EXPECT_EQ(IsCachedDriverCompatible(gpu, current, "name, profile, " + cached + ", v1"),
              compatible)
        << current << " after " << cached;
  }
  EXPECT_FALSE(IsCachedDriverCompatible(MALI, "r19", "r19"));
}

}  // namespace
}  // namespace vexa
