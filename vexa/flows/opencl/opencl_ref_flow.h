#pragma once

#include "vexa/flows/cpu/cpu_ref_flow.h"

namespace vexa {

// The flow of a graph on the GPU. A caller's tensor may be in host memory, or be a `cl::Buffer` of
// the engine's OpenCL context that holds NHWC values.
class OpenclRefFlow : public CpuRefFlow {
 public:
  explicit OpenclRefFlow(const FlowContext& context);

  // Builds every kernel without launching any.
  VexaStatus FakeWarmup() override;

 protected:
  VexaStatus RunNet(RunMetadata* run_metadata) override;
  VexaStatus TransposeInputByDims(const VexaTensor& vexa_tensor, Tensor* input_tensor,
                                  const Permutation& dst_dims) override;
  VexaStatus TransposeOutputByDims(const Tensor& output_tensor, VexaTensor* vexa_tensor,
                                   const Permutation& dst_dims) override;

 private:
  // A view of the caller's buffer, which is to be converted to or from a tensor of that type.
  std::unique_ptr<Tensor> WrapUserGpuTensor(const VexaTensor& vexa_tensor, DataType net_type,
                                            const char* role) const;
  VexaStatus Convert(const Tensor* from, Tensor* to);
  VexaStatus FinishAndStoreCache();
};

}  // namespace vexa
