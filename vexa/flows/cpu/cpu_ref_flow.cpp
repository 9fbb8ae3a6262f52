/*
 * Builds a graph's net from its definition and weights, then runs it on demand. `Init` keeps a
 * fixed order: the weights enter the workspace, the graph is adapted to the runtimes, CPU
 * operators are pointed at constants in their own layout, and only then is the net built from the
 * adapted graph. The workspace carries the tensors from step to step. `GetInputTransposeDims`
 * settles separately how a caller's input is permuted on its way in.
 */
#include "vexa/flows/cpu/cpu_ref_flow.h"

#include "vexa/core/adapter/data_formats.h"
#include "vexa/core/adapter/net_def_adapter.h"
#include "vexa/flows/cpu/transpose_const.h"

namespace vexa {

CpuRefFlow::CpuRefFlow(const FlowContext& context) : CommonFp32Flow(context) {
  VEXA_VLOG(3) << "CpuRefFlow::CpuRefFlow";
}

VexaStatus CpuRefFlow::Init(const NetDef& net_def, const unsigned char* model_data,
                            index_t model_data_size, bool* model_data_unused) {
  VEXA_RETURN_IF_ERROR(BaseFlow::Init(net_def, model_data, model_data_size, model_data_unused));
  VEXA_RETURN_IF_ERROR(ws_->LoadModelTensor(net_def, main_runtime_, model_data, model_data_size));

  NetDef adapted_net_def;
  const NetDefAdapter adapter(op_registry_, ws_.get());
  VEXA_RETURN_IF_ERROR(adapter.AdaptNetDef(net_def, main_runtime_, cpu_runtime_, &adapted_net_def));
  DeclareInputs(adapted_net_def);  // a warm-up runs on these shapes
  // This renames inputs in the adapted graph, so it has to come before the net, which is built
  // from those definitions.
  VEXA_RETURN_IF_ERROR(TransposeConstForCPU(ws_.get(), cpu_runtime_, &adapted_net_def));

  net_ = std::make_unique<SerialNet>(op_registry_, &adapted_net_def, ws_.get(), main_runtime_,
                                     cpu_runtime_);
  const bool on_gpu = main_runtime_->GetRuntimeType() == RT_OPENCL;
  if (on_gpu) {
    VEXA_RETURN_IF_ERROR(ws_->RemoveAndReloadBuffer(adapted_net_def, model_data, main_runtime_));
  }
  // On the GPU the remaining weights have just been given memory of their own; on the CPU the blob
  // can go only if loading copied the weights out of it.
  if (model_data_unused != nullptr) *model_data_unused = on_gpu || ws_->diffused_buffer();
  VEXA_RETURN_IF_ERROR(net_->Init());
  VEXA_RETURN_IF_ERROR(ws_->AddQuantizeInfoForOutputTensor(adapted_net_def, main_runtime_));
  return VEXA_SUCCESS;
}

VexaStatus CpuRefFlow::RunNet(RunMetadata* run_metadata) {
  VEXA_VLOG(1) << "CpuRefFlow::Run";
  return net_->Run(run_metadata);
}

// The rule holds for any runtime: a four-dimensional input takes the layout that it computes in.
VexaStatus CpuRefFlow::GetInputTransposeDims(const NamedTensor& input, const Tensor* input_tensor,
                                             Permutation* dst_dims, DataFormat* data_format) {
  const auto& [name, given] = input;
  *data_format = given.data_format();
  // Such an input keeps the caller's format, and `dst_dims` stays as it was passed in.
  if (input_tensor->data_format() == DataFormat::NONE || given.shape().size() != 4) {
    return VEXA_SUCCESS;
  }
  const DataFormat wanted =
      GetDefaultDataFormat(main_runtime_->GetRuntimeType(), is_quantized_model_);
  *dst_dims = ActivationTransposeDims(given.data_format(), wanted);
  if (!dst_dims->empty()) {
    VEXA_VLOG(1) << "Transform input " << name
                 << (wanted == DataFormat::NCHW ? " from NHWC to NCHW" : " from NCHW to NHWC");
    *data_format = wanted;
  }
  return VEXA_SUCCESS;
}

}  // namespace vexa
