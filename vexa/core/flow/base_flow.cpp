/*
 * Carries the caller's tensors into a graph's workspace, runs the net and carries the results out.
 * Init declares and allocates the inputs; Run then fills them, checks that none is still
 * unwritten, calls RunNet and copies the requested outputs. Throughout, an empty permutation
 * stands for a plain copy, and the destination gets its shape before data moves. Derived flows
 * hook in at the choice of the input layout, at the typed copies and at RunNet.
 */
#include "vexa/core/flow/base_flow.h"

#include <cstring>
#include <optional>

#include "vexa/core/adapter/data_formats.h"
#include "vexa/core/proto/net_def_helper.h"
#include "vexa/parallel/transpose.h"

namespace vexa {
namespace {

// A copy of at least 100 MiB is spread over the pool in pieces of that size.
void ParallelCopy(utils::ThreadPool* pool, const void* source, void* destination, index_t bytes) {
  constexpr index_t kPieceBytes = 100 << 20;
  const auto copy = [&](utils::Range part) {
    std::memcpy(static_cast<char*>(destination) + part.start,
                static_cast<const char*>(source) + part.start, part.end - part.start);
  };
  // Pieces copy between equal offsets and do not overlap, so they may run in any order; 250 MiB
  // gives two full pieces and one of 50 MiB.
  if (pool != nullptr && bytes >= kPieceBytes) {
    pool->Compute1D(copy, {0, bytes, kPieceBytes});
  } else {
    copy({0, bytes});
  }
}

// `shape` describes the source; the destination must already have room for the same number of
// elements.
template <typename T>
VexaStatus CopyPermuted(utils::ThreadPool* pool, const T* source, const Shape& shape,
                        const Permutation& dst_dims, T* destination) {
  if (!dst_dims.empty()) return ops::Transpose(pool, source, shape, dst_dims, destination);
  ParallelCopy(pool, source, destination, ElementCount(shape) * sizeof(T));
  return VEXA_SUCCESS;
}

Shape PermutedShape(const Shape& shape, const Permutation& dst_dims) {
  return dst_dims.empty() ? shape : TransposeShape(shape, dst_dims);
}

std::optional<index_t> ChannelCount(const Shape& shape, DataFormat format) {
  if (shape.size() == 4 && format == DataFormat::NHWC) return shape[3];
  if (shape.size() == 4 && format == DataFormat::NCHW) return shape[1];
  return std::nullopt;
}

// A net may take other heights and widths than it declares, but its filters fix the channels.
void RequireDeclaredChannels(const VexaTensor& tensor, const InputOutputInfo& info) {
  const auto given = ChannelCount(tensor.shape(), tensor.data_format());
  const auto declared =
      ChannelCount(ToShape(info.dims()), static_cast<DataFormat>(info.data_format()));
  // Compares across layouts: NHWC {1, 320, 320, 4} is refused against a declared NCHW {1, 3, 224,
  // 224}, while {1, 320, 320, 3} passes. Unless both sides have a known channel axis, nothing is
  // checked.
  if (given && declared && *given != *declared) {
    VEXA_REFUSE("'", info.name(), "' has ", *given, " channels instead of ", *declared);
  }
}

Permutation GetOutputTransposeDims(const Tensor& output_tensor, const VexaTensor& wanted) {
  const DataFormat from = output_tensor.data_format();
  const DataFormat to = wanted.data_format();
  if (from == DataFormat::NONE || to == DataFormat::NONE || from == to ||
      wanted.shape().size() != 4) {
    return {};
  }
  VEXA_VLOG(1) << MakeString("Transpose output ", output_tensor.name(), " from ", from, " to ", to);
  Permutation dims = ActivationTransposeDims(from, to);
  // Callers would take an empty permutation for a plain copy, so a pair such as OIHW and NHWC is
  // refused here.
  if (dims.empty()) VEXA_REFUSE("Not supported output data format: ", to, " vs ", from);
  return dims;
}

}  // namespace

BaseFlow::BaseFlow(const FlowContext& context)
    : ws_(std::make_unique<Workspace>(context.op_delegator_registry, context.engine)),
      op_registry_(context.op_registry),
      cpu_runtime_(context.cpu_runtime),
      main_runtime_(context.main_runtime),
      thread_pool_(context.thread_pool) {}

VexaStatus BaseFlow::Init(const NetDef& net_def, const unsigned char*, index_t, bool*) {
  name_ = net_def.name();
  is_quantized_model_ = IsQuantizedModel(net_def);
  net_data_type_ = net_def.data_type();
  // Allocation needs the tensors with their shapes, so they are declared first.
  DeclareInputs(net_def);
  VEXA_RETURN_IF_ERROR(AllocateBufferForInputTensors());
  return VEXA_SUCCESS;
}

void BaseFlow::DeclareInputs(const NetDef& net_def) {
  for (const InputOutputInfo& info : net_def.input_info()) input_info_map_[info.name()] = info;
  for (const auto& [name, info] : input_info_map_) {
    Tensor* tensor = ws_->CreateTensor(name, main_runtime_, InputTensorType(info.data_type()),
                                       false, main_runtime_->GetBaseMemoryType());
    tensor->SetShape(ToShape(info.dims()));
    tensor->SetDataFormat(static_cast<DataFormat>(info.data_format()));
  }
}

DataType BaseFlow::InputTensorType(DataType declared) const {
  // Only DT_FLOAT16 is replaced: by DT_HALF on OpenCL, and on another runtime by DT_FLOAT unless
  // the net itself is DT_FLOAT16.
  if (declared != DT_FLOAT16) return declared;
  if (main_runtime_->GetRuntimeType() == RT_OPENCL) return DT_HALF;
  return net_data_type_ == DT_FLOAT16 ? DT_FLOAT16 : DT_FLOAT;
}

VexaStatus BaseFlow::AllocateBufferForInputTensors() {
  for (const auto& [name, info] : input_info_map_) {
    Tensor* input_tensor = ws_->GetTensor(name);
    VEXA_RETURN_IF_ERROR(main_runtime_->AllocateBufferForTensor(input_tensor, RENT_SHARE));
    // New memory holds no input yet, so after a reallocation the next run has to be given every
    // input again.
    unfilled_inputs_.insert(name);
  }
  return VEXA_SUCCESS;
}

VexaStatus BaseFlow::AllocateIntermediateBuffer() {
  VEXA_RETURN_IF_ERROR(AllocateBufferForInputTensors());
  if (net_ != nullptr) VEXA_RETURN_IF_ERROR(net_->AllocateIntermediateBuffer());
  return VEXA_SUCCESS;
}

VexaStatus BaseFlow::Run(const VexaTensorMap& inputs, VexaTensorMap* outputs,
                         RunMetadata* run_metadata) {
  // All tensors are validated before the first one is copied, so an invalid output cannot leave
  // the inputs half replaced.
  for (const auto& [name, tensor] : inputs) tensor.Validate();
  for (const auto& [name, tensor] : *outputs) tensor.Validate();

  for (const NamedTensor& input : inputs) {
    Tensor* input_tensor = ws_->GetTensor(input.first);
    VEXA_RETURN_IF_ERROR(TransposeInput(input, input_tensor));
    // Reached only if the copy succeeded; the name stays erased, which lets later runs leave the
    // input out.
    unfilled_inputs_.erase(input.first);
  }
  VEXA_REQUIRE(unfilled_inputs_.empty(), "Missing inputs: ", unfilled_inputs_);
  VEXA_RETURN_IF_ERROR(RunNet(run_metadata));
  for (NamedTensor& output : *outputs) {
    const Tensor* output_tensor = ws_->GetTensor(output.first);
    VEXA_REQUIRE(output_tensor != nullptr, output.first);
    VEXA_RETURN_IF_ERROR(TransposeOutput(*output_tensor, &output));
  }
  return VEXA_SUCCESS;
}

VexaStatus BaseFlow::TransposeInput(const NamedTensor& input, Tensor* input_tensor) {
  // A name that the graph does not declare makes at() throw before the tensor is touched.
  const InputOutputInfo& info = input_info_map_.at(input.first);
  RequireDeclaredChannels(input.second, info);
  // Whatever the last run left, every run starts from the declared format.
  input_tensor->SetDataFormat(static_cast<DataFormat>(info.data_format()));

  Permutation dst_dims;
  DataFormat data_format = DataFormat::NONE;
  VEXA_RETURN_IF_ERROR(GetInputTransposeDims(input, input_tensor, &dst_dims, &data_format));
  const Shape output_shape = PermutedShape(input.second.shape(), dst_dims);
  // With NHWC {1, 224, 224, 3} and dst_dims {0, 3, 1, 2} the tensor becomes {1, 3, 224, 224}. The
  // shape has to be set before the copy, which relies on it for room.
  VEXA_RETURN_IF_ERROR(input_tensor->Resize(output_shape));
  input_tensor->SetDataFormat(data_format);
  return TransposeInputByDims(input.second, input_tensor, dst_dims);
}

VexaStatus BaseFlow::TransposeOutput(const Tensor& output_tensor, NamedTensor* output) {
  // Has to come before Reshape, since it reads the rank that the caller's tensor came with.
  const Permutation dst_dims = GetOutputTransposeDims(output_tensor, output->second);
  VEXA_VLOG(1) << "output_tensor name: " << output_tensor.name();
  output->second.Reshape(PermutedShape(output_tensor.shape(), dst_dims));
  return TransposeOutputByDims(output_tensor, &output->second, dst_dims);
}

VexaStatus BaseFlow::GetInputTransposeDims(const NamedTensor& input, const Tensor*,
                                           Permutation* dst_dims, DataFormat* data_format) {
  // By default the tensor takes over the caller's layout and nothing is permuted.
  dst_dims->clear();
  *data_format = input.second.data_format();
  return VEXA_SUCCESS;
}

VexaStatus BaseFlow::TransposeInputByDims(const VexaTensor& vexa_tensor, Tensor* input_tensor,
                                          const Permutation& dst_dims) {
  // Last stop for derived flows that do not handle a pair of types. Both sides must be 32-bit
  // integers, as the copy converts no values.
  if (input_tensor->dtype() != DT_INT32) {
    VEXA_REFUSE("VEXA do not support the input data type: ", input_tensor->dtype());
  }
  VEXA_REQUIRE(vexa_tensor.data_type() == IDT_INT32, "Invalid data type.");
  return CopyIn<int32_t>(vexa_tensor, dst_dims, input_tensor);
}

VexaStatus BaseFlow::TransposeOutputByDims(const Tensor& output_tensor, VexaTensor* vexa_tensor,
                                           const Permutation& dst_dims) {
  if (output_tensor.dtype() != DT_INT32) {
    VEXA_REFUSE("VEXA do not support the output data type: ", output_tensor.dtype());
  }
  VEXA_REQUIRE(vexa_tensor->data_type() == IDT_INT32, "Invalid data type.");
  return CopyOut<int32_t>(output_tensor, dst_dims, vexa_tensor);
}

template <typename T>
VexaStatus BaseFlow::CopyIn(const VexaTensor& from, const Permutation& dst_dims, Tensor* to) {
  VEXA_REQUIRE(from.memory_type() == CPU_BUFFER, to->name());
  // Maps the tensor before its pointer is taken and holds it until the copy has returned.
  const Tensor::MappingGuard guard(to);
  return CopyPermuted(thread_pool_, from.data<T>().get(), from.shape(), dst_dims,
                      to->mutable_data<T>());
}

template <typename T>
VexaStatus BaseFlow::CopyOut(const Tensor& from, const Permutation& dst_dims, VexaTensor* to) {
  VEXA_REQUIRE(to->memory_type() == CPU_BUFFER, from.name());
  const Tensor::MappingGuard guard(&from);
  return CopyPermuted(thread_pool_, from.data<T>(), from.shape(), dst_dims, to->data<T>().get());
}

// The template bodies are visible only here, so derived flows in other files need these
// instantiations to link. Another element type needs its own pair.
template VexaStatus BaseFlow::CopyIn<float>(const VexaTensor&, const Permutation&, Tensor*);
template VexaStatus BaseFlow::CopyOut<float>(const Tensor&, const Permutation&, VexaTensor*);

}  // namespace vexa
