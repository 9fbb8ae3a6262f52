// Runs operators, kernels and graphs on the CPU as they stand: nothing is adapted or transposed,
// and every element type goes in and out.
//
//   EXPECT_EQ(RunOp("Transpose", {Counting({2, 3})}, {{"dims", {1, 0}}}),
//             Floats({3, 2}, {0, 3, 1, 4, 2, 5}));
//   EXPECT_EQ(TryOp("Transpose", {Counting({6})}).status, VEXA_INVALID_ARGS);
#pragma once

#include <memory>

#include "tests/vexa/support/test_graph.h"
#include "vexa/core/net/serial_net.h"
#include "vexa/core/registry/op_delegator_registry.h"

namespace vexa::test {

struct AllocationLog {
  int count = 0;     // of blocks made so far
  int live = 0;      // of those not freed yet
  int fail_at = -1;  // allocations fail once `count` has reached this
};

// A pool of that many threads, unpinned and started.
std::shared_ptr<utils::ThreadPool> StartedPool(int threads);

// The inside of an engine. Fresh memory is filled with NaNs, so an unwritten element shows.
class CpuRig {
 public:
  explicit CpuRig(int threads = 1);
  // On a pool that it shares with others, as an engine's operators share the engine's.
  explicit CpuRig(std::shared_ptr<utils::ThreadPool> pool);

  // For calling a kernel directly.
  OpContext* context() { return &context_; }
  const OpDelegatorRegistry& delegators() const { return delegators_; }
  Tensor* NewTensor(const TestTensor& value);
  Tensor* NewOutput(DataType dtype = DT_FLOAT);

  // For running one graph, which the rig copies.
  VexaStatus Load(const TestGraph& graph);
  VexaStatus Run(RunMetadata* metadata = nullptr);
  // Changes an input for the next run.
  void Set(const std::string& name, const TestTensor& value);
  TestTensor Get(const std::string& name) const;

  OpRegistry& ops() { return ops_; }
  Workspace& workspace() { return workspace_; }
  Runtime* runtime() { return runtime_.get(); }
  AllocationLog& allocations() { return allocations_; }

 private:
  AllocationLog allocations_;
  std::unique_ptr<Runtime> runtime_;
  OpRegistry ops_;
  OpDelegatorRegistry delegators_;
  Workspace workspace_{&delegators_};
  OpContext context_{&workspace_, runtime_.get()};
  TestGraph graph_;
  std::unique_ptr<SerialNet> net_;
};

TestTensor ValueOf(const Tensor& tensor);

struct OpOptions {
  int output_count = 1;
  std::vector<DataType> output_types = {};  // by default the argument "T"
  std::vector<int> weight_inputs = {};      // the indices of the inputs that are constants
  DataFormat input_format = DataFormat::NONE;
  int threads = 1;
};

struct OpResult {
  VexaStatus status;
  std::vector<TestTensor> outputs;  // empty unless it succeeded
};

// Builds and runs one operator.
OpResult TryOp(const std::string& type, const std::vector<TestTensor>& inputs,
               const Args& args = {}, const OpOptions& options = {});

// Its first output. A failure fails the test.
TestTensor RunOp(const std::string& type, const std::vector<TestTensor>& inputs,
                 const Args& args = {}, const OpOptions& options = {});

}  // namespace vexa::test
