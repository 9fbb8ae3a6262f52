/*
 * Implements the rig that runs operators on a CPU runtime inside one workspace. TryOp turns its
 * arguments into a TestGraph, loads it into a CpuRig, runs it and copies the outputs out; RunOp
 * adds the check for success. Load fills the inputs and weights before it creates the net, and Run
 * needs a Load that succeeded. The runtime allocates through an allocator that counts blocks in
 * the rig's AllocationLog and can be told to fail.
 */
#include "tests/vexa/support/cpu_rig.h"

#include <cstring>

#include "vexa/ops/registration.h"
#include "vexa/runtimes/cpu/cpu_allocators.h"
#include "vexa/runtimes/cpu/cpu_runtime.h"

namespace vexa::test {
namespace {

// Reports to a log that it does not own, so the log has to outlive the allocator. CpuRig ensures
// this by declaring allocations_ before runtime_, which is therefore destroyed first.
class WatchedAllocator : public CpuRefAllocator {
 public:
  explicit WatchedAllocator(AllocationLog* log) : log_(log) {}

  VexaStatus New(const MemInfo& info, void** result) override {
    // The count starts at 0 and grows only on success, so the default of -1 never matches. With
    // fail_at = 2 two blocks succeed, and then every request fails until the log is changed.
    if (log_->count == log_->fail_at) return VEXA_OUT_OF_RESOURCES;
    VEXA_RETURN_IF_ERROR(CpuRefAllocator::New(info, result));
    // A success without a block is passed on uncounted, as there is nothing to fill.
    if (*result == nullptr) return VEXA_SUCCESS;
    // Four bytes of 0xFF read as a NaN in a float and as -1 in an int32.
    std::memset(*result, 0xFF, info.bytes());
    ++log_->count;
    ++log_->live;
    return VEXA_SUCCESS;
  }

  void Delete(void* data) override {
    --log_->live;
    CpuRefAllocator::Delete(data);
  }

 private:
  AllocationLog* log_;
};

std::unique_ptr<Runtime> WatchedRuntime(std::shared_ptr<utils::ThreadPool> pool,
                                        AllocationLog* log) {
  RuntimeContext context;
  context.thread_pool = std::move(pool);
  return std::make_unique<CpuRuntime>(context, std::make_unique<WatchedAllocator>(log));
}

}  // namespace

std::shared_ptr<utils::ThreadPool> StartedPool(int threads) {
  auto pool = std::make_shared<utils::ThreadPool>(threads, AFFINITY_NONE);
  pool->Init();
  return pool;
}

CpuRig::CpuRig(int threads) : CpuRig(StartedPool(threads)) {}

CpuRig::CpuRig(std::shared_ptr<utils::ThreadPool> pool)
    : runtime_(WatchedRuntime(std::move(pool), &allocations_)) {
  ops::RegisterAllOps(&ops_);
  ops::RegisterAllOpDelegators(&delegators_);
}

Tensor* CpuRig::NewOutput(DataType dtype) {
  // The number of tensors so far makes the name, so in an empty workspace the first is "tensor 0".
  return workspace_.CreateTensor(MakeString("tensor ", workspace_.Tensors().size()), runtime(),
                                 dtype);
}

Tensor* CpuRig::NewTensor(const TestTensor& value) {
  Tensor* tensor = NewOutput(value.dtype);
  Set(tensor->name(), value);
  return tensor;
}

void CpuRig::Set(const std::string& name, const TestTensor& value) {
  Tensor* tensor = workspace_.CreateTensor(name, runtime(), value.dtype);
  // Memory is allocated when the tensor has none yet. A later Set under the same name keeps the
  // buffer and goes straight to Resize, which lets the shape change between runs.
  if (tensor->buffer()->memory() == nullptr) {
    tensor->SetShape(value.shape);
    VEXA_THROW_IF_ERROR(runtime_->AllocateBufferForTensor(tensor, RENT_PRIVATE));
  }
  VEXA_THROW_IF_ERROR(tensor->Resize(value.shape));
  tensor->CopyBytes(value.bytes.data(), value.bytes.size());
}

TestTensor CpuRig::Get(const std::string& name) const {
  return ValueOf(*VEXA_CHECK_NOTNULL(workspace_.GetTensor(name)));
}

VexaStatus CpuRig::Load(const TestGraph& graph) {
  // The net is given a pointer to graph_.net, so it has to be the rig's own copy and not the
  // caller's graph.
  graph_ = graph;
  return CatchAsStatus([&]() -> VexaStatus {
    for (const InputOutputInfo& input : graph_.net.input_info()) {
      Set(input.name(), graph_.inputs.at(input.name()));
      workspace_.GetTensor(input.name())
          ->SetDataFormat(static_cast<DataFormat>(input.data_format()));
    }
    if (graph_.net.tensors_size() > 0) {
      // The extra byte keeps the blob from being empty: 0 bytes of weights become 1, and 24 become
      // 25.
      graph_.weights.push_back(0);  // all the weights may be empty
      VEXA_RETURN_IF_ERROR(workspace_.LoadModelTensor(graph_.net, runtime(), graph_.weights.data(),
                                                      std::ssize(graph_.weights)));
    }
    net_ = std::make_unique<SerialNet>(&ops_, &graph_.net, &workspace_, runtime(), runtime());
    return net_->Init();
  });
}

VexaStatus CpuRig::Run(RunMetadata* metadata) {
  return CatchAsStatus([&] { return net_->Run(metadata); });
}

TestTensor ValueOf(const Tensor& tensor) {
  // Keeps the tensor mapped until its bytes have been copied into the result.
  const Tensor::MappingGuard guard(&tensor);
  const auto* first = static_cast<const unsigned char*>(tensor.raw_data());
  return {tensor.shape(), tensor.dtype(), {first, first + tensor.raw_size()}};
}

OpResult TryOp(const std::string& type, const std::vector<TestTensor>& inputs, const Args& args,
               const OpOptions& options) {
  TestGraph graph;
  Names input_names;
  Names output_names;
  for (int i = 0; i < std::ssize(inputs); ++i) {
    const std::string& name = input_names.emplace_back(MakeString("input", i));
    if (std::ranges::count(options.weight_inputs, i) > 0) {
      graph.Weight(name, inputs[i]);
    } else {
      graph.Input(name, inputs[i], options.input_format);
    }
  }
  for (int i = 0; i < options.output_count; ++i) output_names.push_back(MakeString("output", i));
  OperatorDef& op = graph.Op(type, input_names, output_names, args);
  for (const DataType dtype : options.output_types) op.add_output_type(dtype);

  CpuRig rig(options.threads);
  OpResult result = {rig.Load(graph), {}};
  if (result.status.ok()) result.status = rig.Run();
  if (!result.status.ok()) return result;
  for (const std::string& name : output_names) result.outputs.push_back(rig.Get(name));
  return result;
}

TestTensor RunOp(const std::string& type, const std::vector<TestTensor>& inputs, const Args& args,
                 const OpOptions& options) {
  const OpResult result = TryOp(type, inputs, args, options);
  EXPECT_EQ(result.status, VexaStatus()) << type;
  // The expectation above does not stop the test, so a failure returns an empty tensor for the
  // caller to compare.
  return result.status.ok() ? result.outputs.front() : TestTensor{{0}, DT_FLOAT, {}};
}

}  // namespace vexa::test
