#include "tests/vexa/opencl/gpu_rig.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/scoped_environment.h"
#include "tests/vexa/support/engine_rig.h"
#include "vexa/flows/opencl/opencl_ref_flow.h"
#include "vexa/runtimes/opencl/opencl_allocators.h"
#include "vexa/runtimes/opencl/opencl_ref_runtime.h"
#include "vexa/runtimes/opencl/transform/buffer_transformer.h"

namespace vexa::test {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kPoison = 0xFF;  // all ones is a NaN in float and in half
constexpr size_t kSurplusBytes = 256;
constexpr size_t kSurplusPixels = 4;

// PoCL would compile each kernel anew for every size of work group.
const int kCompileKernelsOnce = setenv("POCL_WORK_GROUP_SPECIALIZATION", "0", 0);

bool IsPoison(std::span<const unsigned char> bytes) {
  return std::ranges::count(bytes, kPoison) == std::ssize(bytes);
}

cl::Image2D AsImage(const void* memory) {
  return cl::Image2D(static_cast<const cl::Memory*>(memory)->get(), true);
}

Bytes ReadPixels(const OpenclExecutor& executor, const cl::Image2D& image, size_t x, size_t y,
                 size_t width, size_t height) {
  Bytes bytes(width * height * image.getImageInfo<CL_IMAGE_ELEMENT_SIZE>());
  EXPECT_EQ(executor.command_queue().enqueueReadImage(image, CL_TRUE, {x, y, 0}, {width, height, 1},
                                                      0, 0, bytes.data()),
            CL_SUCCESS);
  return bytes;
}

class PoisonedBufferAllocator : public OpenclBufferAllocator {
 public:
  using OpenclBufferAllocator::OpenclBufferAllocator;

  void Delete(void* data) override {
    const cl::Buffer buffer(static_cast<cl::Memory*>(data)->get(), true);
    Bytes surplus(kSurplusBytes);
    executor_->command_queue().enqueueReadBuffer(buffer, CL_TRUE,
                                                 buffer.getInfo<CL_MEM_SIZE>() - kSurplusBytes,
                                                 kSurplusBytes, surplus.data());
    EXPECT_TRUE(IsPoison(surplus)) << "A kernel has written past the end of a buffer.";
    OpenclBufferAllocator::Delete(data);
  }

 protected:
  cl_int Create(size_t bytes, cl::Memory* buffer) override {
    Bytes poison(bytes + kSurplusBytes, kPoison);
    cl_int error = CL_SUCCESS;
    *buffer = cl::Buffer(executor_->context(), CL_MEM_COPY_HOST_PTR, poison.size(), poison.data(),
                         &error);
    return error;
  }
};

class PoisonedImageAllocator : public OpenclImageAllocator {
 public:
  using OpenclImageAllocator::OpenclImageAllocator;

  void Delete(void* data) override {
    const cl::Image2D image = AsImage(data);
    const size_t width = image.getImageInfo<CL_IMAGE_WIDTH>();
    const size_t height = image.getImageInfo<CL_IMAGE_HEIGHT>();
    EXPECT_TRUE(
        IsPoison(
            ReadPixels(*executor_, image, width - kSurplusPixels, 0, kSurplusPixels, height)) &&
        IsPoison(ReadPixels(*executor_, image, 0, height - kSurplusPixels, width, kSurplusPixels)))
        << "A kernel has written past the edge of an image.";
    OpenclImageAllocator::Delete(data);
  }

 protected:
  cl_int Create(const cl::ImageFormat& format, size_t width, size_t height,
                cl::Memory* image) override {
    width += kSurplusPixels;
    height += kSurplusPixels;
    Bytes poison(width * height * sizeof(cl_float4), kPoison);
    cl_int error = CL_SUCCESS;
    *image = cl::Image2D(executor_->context(), CL_MEM_COPY_HOST_PTR, format, width, height, 0,
                         poison.data(), &error);
    return error;
  }
};

class PoisonedRuntime : public OpenclRefRuntime {
 public:
  explicit PoisonedRuntime(MemoryType mem_type)
      : OpenclRefRuntime({.thread_pool = std::make_shared<utils::ThreadPool>(1, AFFINITY_NONE),
                          .rpcmem = nullptr}) {
    thread_pool()->Init();
    EngineSettings settings;
    settings.opencl_context = GPUContextBuilder().Finalize();
    const qohdr::test::ScopedEnvironment check("VEXA_OUT_OF_RANGE_CHECK", "1");
    VEXA_THROW_IF_ERROR(Init(settings, mem_type));
  }

 protected:
  Allocators NewAllocators() override {
    return {std::make_unique<PoisonedBufferAllocator>(GetOpenclExecutor()),
            std::make_unique<PoisonedImageAllocator>(GetOpenclExecutor())};
  }
};

// Never destroyed: at exit the driver may be gone first.
OpenclRuntime* SharedRuntime(MemoryType mem_type) {
  static OpenclRuntime* runtimes[2] = {};
  OpenclRuntime*& runtime = runtimes[mem_type == GPU_IMAGE];
  if (runtime == nullptr) runtime = new PoisonedRuntime(mem_type);
  return runtime;
}

template <typename Flow>
class OpenFlow : public Flow {
 public:
  OpenFlow(const FlowContext& context, Workspace** workspace) : Flow(context) {
    *workspace = this->ws_.get();
  }
};

}  // namespace

GpuRig::GpuRig(MemoryType mem_type)
    : runtime_(SharedRuntime(mem_type)), context_(&cpu_.workspace(), runtime_) {}

GpuRig::~GpuRig() {
  for (const MemoryType mem_type : {GPU_BUFFER, GPU_IMAGE}) {
    for (const BufRentType rent_type : {RENT_PRIVATE, RENT_SHARE, RENT_SCRATCH}) {
      runtime_->GetMemoryManagerByMemType(mem_type)->ReleaseAllMemory(rent_type, true);
    }
  }
}

Tensor* GpuRig::NewOutput(MemoryType mem_type, DataType dtype) {
  if (mem_type == CPU_BUFFER) return cpu_.NewOutput(dtype);
  Workspace& workspace = cpu_.workspace();
  return workspace.CreateTensor(MakeString("tensor ", workspace.Tensors().size()), runtime_, dtype,
                                false, mem_type);
}

Tensor* GpuRig::NewTensor(const TestTensor& value, MemoryType mem_type) {
  Tensor* on_host = cpu_.NewTensor(value);
  if (mem_type == CPU_BUFFER) return on_host;
  Tensor* tensor = NewOutput(mem_type, value.dtype);
  VEXA_THROW_IF_ERROR(OpenCLBufferTransformer(CPU_BUFFER, mem_type)
                          .Transform(&context_, on_host, IN_OUT_CHANNEL, 0, tensor));
  return tensor;
}

VexaStatus GpuRig::Load(const TestGraph& graph, RuntimeType target) {
  graph_ = graph;
  Runtime* main_runtime = target == RT_OPENCL ? runtime_ : cpu_.runtime();
  const FlowContext context = {&cpu_.ops(),  &cpu_.delegators(),          cpu_.runtime(),
                               main_runtime, main_runtime->thread_pool(), this};
  if (target == RT_OPENCL) {
    flow_ = std::make_unique<OpenFlow<OpenclRefFlow>>(context, &flow_workspace_);
  } else {
    flow_ = std::make_unique<OpenFlow<CpuRefFlow>>(context, &flow_workspace_);
  }
  const unsigned char* weights = graph_.weights.empty() ? nullptr : graph_.weights.data();
  return CatchAsStatus([&]() -> VexaStatus {
    VEXA_RETURN_IF_ERROR(flow_->Init(graph_.net, weights, std::ssize(graph_.weights), nullptr));
    return flow_->FakeWarmup();
  });
}

VexaStatus GpuRig::Run(const TestTensors& inputs) {
  VexaTensorMap given;
  for (const InputOutputInfo& info : graph_.net.input_info()) {
    given[info.name()] =
        ToVexaTensor(inputs.at(info.name()), static_cast<DataFormat>(info.data_format()));
  }
  VexaTensorMap no_outputs;
  return CatchAsStatus([&] { return flow_->Run(given, &no_outputs, nullptr); });
}

TestTensor PixelsOf(const Tensor& image) {
  const Shape& size = image.buffer_shape();
  const TestTensor stored = {{size[1], size[0], 4},
                             image.dtype(),
                             ReadPixels(*OpenclRuntime::Get(image.runtime())->GetOpenclExecutor(),
                                        AsImage(image.buffer()->memory()), 0, 0, size[0], size[1])};
  return Floats(stored.shape, stored.values());
}

}  // namespace vexa::test
