// The codes that the engine shares with its callers and with model files.
#pragma once

#include <cstdint>

namespace vexa {

// The order of a tensor's axes. An operator marked AUTO takes its runtime's order.
enum class DataFormat : int32_t { NONE = 0, NHWC = 1, NCHW = 2, OIHW = 101, AUTO = 1000 };

enum MemoryType : int32_t { CPU_BUFFER = 0, GPU_BUFFER = 1, GPU_IMAGE = 2, MEMORY_NONE = 10000 };

enum RuntimeType : int32_t { RT_CPU = 0, RT_OPENCL = 2, RT_NONE = 65534 };

// Where a runtime's memory comes from.
enum RuntimeSubType : int32_t {
  RT_SUB_REF = 0,  // the heap, or the OpenCL driver
  RT_SUB_CPU_ION = 1,
  RT_SUB_QC_ION = 3,
  RT_SUB_MTK_ION = 4,
};

// The key of the runtime and flow tables.
constexpr uint32_t RuntimeKey(RuntimeType type, int32_t sub_type) {
  return static_cast<uint32_t>(type) << 16 | static_cast<uint32_t>(sub_type);
}

// The role of a tensor, which decides its layout in GPU memory.
enum BufferContentType : int32_t {
  CONV2D_FILTER = 0,
  IN_OUT_CHANNEL = 1,
  ARGUMENT = 2,
  IN_OUT_HEIGHT = 3,
  IN_OUT_WIDTH = 4,
  WINOGRAD_FILTER = 5,
  DW_CONV2D_FILTER = 6,
  WEIGHT_HEIGHT = 7,
  WEIGHT_WIDTH = 8,
};

// The framework that a model was converted from: an operator's argument "framework_type".
enum FrameworkType : int32_t { TENSORFLOW = 0, CAFFE = 1, ONNX = 2, PYTORCH = 5 };

}  // namespace vexa
