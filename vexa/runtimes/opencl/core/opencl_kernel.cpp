#include "vexa/runtimes/opencl/core/opencl_kernel.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "vexa/runtimes/opencl/core/kernel_launcher.h"
#include "vexa/runtimes/opencl/core/scrambling.h"
#include "vexa/runtimes/opencl/opencl_runtime.h"

namespace vexa {
namespace {

// The word that a kernel sets when it would write outside its output.
class OutOfRangeFlag {
 public:
  explicit OutOfRangeFlag(Runtime* runtime) : flag_(runtime, DT_INT32, GPU_BUFFER, {1}) {
    VEXA_THROW_IF_ERROR(runtime->AllocateBufferForTensor(&flag_, RENT_PRIVATE));
    const Tensor::MappingGuard guard(&flag_);
    flag_.Clear();
  }
  ~OutOfRangeFlag() { flag_.runtime()->ReleaseTensorBuffer(&flag_, RENT_PRIVATE); }

  const Tensor* tensor() const { return &flag_; }

  // Waits for the kernel.
  VexaStatus Validate(const std::string& kernel_name) const {
    const Tensor::MappingGuard guard(&flag_);
    const int32_t code = *flag_.data<int32_t>();
    if (code == 0) return VEXA_SUCCESS;
    const std::string text =
        MakeString("Check failed: *kerror_code == 0 Kernel error code: ", code);
    VEXA_LOG(ERROR) << text << " in " << kernel_name;
    return {VEXA_RUNTIME_ERROR, text};
  }

 private:
  Tensor flag_;
};

// A future's wait function. Its times start with the first launch and last as long as all together.
struct LaunchWaiter {
  void operator()(CallStats* stats) const {
    events.back().wait();  // the queue is in order
    if (stats == nullptr) return;
    stats->start_micros = stats->end_micros = OpenclExecutor::GetCallStats(events[0]).start_micros;
    for (const cl::Event& event : events) {
      const CallStats launch = OpenclExecutor::GetCallStats(event);
      stats->end_micros += launch.end_micros - launch.start_micros;
    }
  }

  std::vector<cl::Event> events;
};

void JoinFuture(const std::vector<cl::Event>& events, StatsFuture* future) {
  if (future == nullptr) return;
  if (auto* earlier = future->wait_fn.target<LaunchWaiter>()) {
    earlier->events.insert(earlier->events.end(), events.begin(), events.end());
  } else {
    future->wait_fn = LaunchWaiter{events};
  }
}

cl_int SetArgument(cl::Kernel& kernel, cl_uint index, const KernelArgs::Value& value) {
  switch (value.kind) {
    case KernelArgs::Value::kMemory:
      return kernel.setArg(index, sizeof(cl_mem), &value.bits);
    case KernelArgs::Value::kLocalMemory:
      return kernel.setArg(index, cl::Local(value.bits));
    default:
      return kernel.setArg(index, static_cast<uint32_t>(value.bits));
  }
}

}  // namespace

void KernelArgs::Add(const Tensor* tensor) {
  if (tensor == nullptr) return;
  const auto* memory = tensor->buffer()->memory<cl::Memory>();
  VEXA_REQUIRE(tensor->memory_type() != CPU_BUFFER && memory != nullptr, tensor->name(),
               " is not in GPU memory");
  // Where the CPU shares the memory, its caches would be out of step with what the kernel sees.
  VEXA_CHECK(tensor->buffer()->data() == nullptr, tensor->name(), " is still mapped");
  values_.push_back({Value::kMemory, std::bit_cast<uint64_t>(memory->get())});
}

void KernelArgs::Add(float value) { Add(std::bit_cast<uint32_t>(value)); }

void KernelArgs::Add(LocalMemory memory) {
  values_.push_back({Value::kLocalMemory, static_cast<uint64_t>(memory.bytes)});
}

struct OpenclKernel::Built {
  // Binds what differs from `bound`.
  VexaStatus Bind(std::span<const KernelArgs::Value> values) {
    std::vector<KernelArgs::Value> before = std::exchange(bound, {});
    for (size_t i = 0; i < values.size(); ++i) {
      if (i < before.size() && before[i] == values[i]) continue;
      const cl_int error = SetArgument(kernel, i, values[i]);
      if (error != CL_SUCCESS) {
        VEXA_LOG(ERROR) << "Failed to set argument " << i << " of " << name;
        return StatusOf(error);
      }
    }
    bound.assign(values.begin(), values.end());
    return VEXA_SUCCESS;
  }

  std::string program;
  std::string name;
  BuildOptions options;  // the caller's
  const OpenclExecutor* executor;
  cl::Kernel kernel;
  uint32_t kwg_size;
  std::vector<KernelArgs::Value> bound = {};
};

OpenclKernel::OpenclKernel() = default;
OpenclKernel::~OpenclKernel() = default;

VexaStatus OpenclKernel::Build(OpContext* context, std::string_view program, std::string_view name,
                               const BuildOptions& options) {
  if (built_ != nullptr && built_->program == program && built_->name == name &&
      built_->options == options) {
    return VEXA_SUCCESS;
  }
  built_.reset();
  OpenclExecutor* executor = OpenclRuntime::Get(context)->GetOpenclExecutor();
  const std::string kernel_name = ScrambleKernelSymbol(name);
  BuildOptions built_options = options;
  built_options.DefineIf(executor->IsOutOfRangeCheckEnabled(), "OUT_OF_RANGE_CHECK")
      .DefineIf(executor->IsNonUniformWorkgroupsSupported(), "NON_UNIFORM_WORK_GROUP")
      .Define(name, kernel_name);

  cl::Kernel kernel;
  VEXA_RETURN_IF_ERROR(
      executor->BuildKernel(std::string(program), kernel_name, built_options.list(), &kernel));
  const uint32_t kwg_size = std::max<uint32_t>(executor->GetKernelMaxWorkGroupSize(kernel), 1);
  built_.reset(
      new Built{std::string(program), std::string(name), options, executor, kernel, kwg_size});
  return VEXA_SUCCESS;
}

VexaStatus OpenclKernel::RunWith(OpContext* context, const Launch& launch, const KernelArgs& args) {
  VEXA_CHECK(built_ != nullptr && !launch.gws.empty() && launch.gws.size() <= 3);
  if (ElementCount(launch.gws) == 0) return VEXA_SUCCESS;

  std::optional<OutOfRangeFlag> oorc_flag;
  KernelArgs all;
  if (built_->executor->IsOutOfRangeCheckEnabled()) {
    all.Add(oorc_flag.emplace(context->runtime()).tensor());
    if (launch.output_buffer != nullptr) all.Add(launch.output_buffer->buffer()->size());
  }
  all.Add(launch.gws);
  all.Add(args);
  // Memory that was freed and taken again may come back under its old handle.
  if (!context->runtime()->IsIntermediateBufferStable(context)) built_->bound.clear();
  VEXA_RETURN_IF_ERROR(built_->Bind(all.values()));

  if (context->fake_warmup()) return VEXA_SUCCESS;
  VEXA_RETURN_IF_ERROR(Enqueue(launch, context->future()));
  return oorc_flag ? oorc_flag->Validate(built_->name) : VEXA_SUCCESS;
}

VexaStatus OpenclKernel::Enqueue(const Launch& launch, StatsFuture* future) {
  LaunchParams params;
  for (const index_t items : launch.lws.empty() ? Default3DLocalWS(launch.gws) : launch.lws) {
    params.push_back(std::max<index_t>(items, 1));
  }
  params.push_back(0);  // in one piece

  const OpenclExecutor& executor = *built_->executor;
  KernelLauncher launcher(executor, built_->kernel, built_->kwg_size,
                          {launch.gws.begin(), launch.gws.end()});
  if (launch.tuning_key.empty()) {
    VEXA_RETURN_IF_ERROR(launcher.Run(params));
  } else {
    VEXA_RETURN_IF_ERROR(executor.opencl_tuner()->TuningOrRun(launch.tuning_key, params, launcher));
  }
  JoinFuture(launcher.events(), future);
  return VEXA_SUCCESS;
}

index_t OpenclKernel::max_work_group_size() const { return built_->kwg_size; }

index_t OpenclKernel::wave_size() const {
  return built_->executor->GetKernelWaveSize(built_->kernel);
}

GPUType OpenclKernel::gpu_type() const { return built_->executor->gpu_type(); }

index_t OpenclKernel::compute_units() const { return built_->executor->device_compute_units(); }

index_t OpenclKernel::cache_size() const {
  return built_->executor->device_global_mem_cache_size();
}

index_t OpenclKernel::cache_base() const {
  constexpr index_t kBaseCacheBytes = 16384;
  return std::max<index_t>(cache_size() / kBaseCacheBytes, 1);
}

WorkSize OpenclKernel::Default3DLocalWS(const WorkSize& gws) const {
  VEXA_CHECK(gws.size() == 3);
  const auto fitted = [](index_t items, index_t limit) {
    return std::max<index_t>(std::min(items, limit), 1);
  };
  const index_t kwg = max_work_group_size();
  const index_t y = fitted(gws[1], kwg);
  const index_t z = fitted(gws[2], std::min(cache_base(), kwg / y));
  const index_t x = fitted(gws[0], std::min(cache_base(), kwg / (y * z)));
  return {x, y, z};
}

std::unique_ptr<Tensor> NewScratchTensor(OpContext* context, DataType dtype, MemoryType mem_type,
                                         const Shape& shape, BufferContentType content_type) {
  Runtime* runtime = context->runtime();
  auto tensor = std::make_unique<Tensor>(runtime, dtype, mem_type, shape, false, "", content_type);
  VEXA_THROW_IF_ERROR(runtime->AllocateBufferForTensor(tensor.get(), RENT_SCRATCH));
  return tensor;
}

}  // namespace vexa
