#pragma once

#include "vexa/core/flow/common_fp32_flow.h"

namespace vexa {

// The flow of a graph on the CPU, and the base of the OpenCL flow.
class CpuRefFlow : public CommonFp32Flow {
 public:
  explicit CpuRefFlow(const FlowContext& context);

  // Loads the weights, adapts the graph and builds its net.
  VexaStatus Init(const NetDef& net_def, const unsigned char* model_data, index_t model_data_size,
                  bool* model_data_unused) override;

 protected:
  VexaStatus RunNet(RunMetadata* run_metadata) override;
  VexaStatus GetInputTransposeDims(const NamedTensor& input, const Tensor* input_tensor,
                                   Permutation* dst_dims, DataFormat* data_format) override;
};

}  // namespace vexa
