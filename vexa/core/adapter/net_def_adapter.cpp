/*
 * Rewrites a graph operator by operator so that each one finds its inputs in the type, layout and
 * memory that it works with. AdaptNetDef makes one Adaptation per call and feeds it the inputs,
 * then the operators in graph order, then the outputs. The steps share net_, which records the
 * tensors met so far, so an operator can be fitted only after the producers of its inputs. Where a
 * tensor does not fit, a converted one is requested from net_ and the consumer's input is renamed
 * to it.
 */
#include "vexa/core/adapter/net_def_adapter.h"

#include <algorithm>
#include <string_view>

#include "vexa/core/adapter/adapted_net.h"
#include "vexa/core/adapter/data_formats.h"
#include "vexa/core/proto/net_def_helper.h"

namespace vexa {
namespace {

// Heavy enough to be worth moving their input to the GPU.
constexpr std::string_view kFilterOpTypes[] = {"Conv2D", "DepthwiseConv2d", "Deconv2D",
                                               "DepthwiseDeconv2d", "FullyConnected"};

// Permutes a message's `dims` if it has four.
void PermuteDims(auto* dims, const Permutation& permutation) {
  // Shapes of another rank stay as they are, since the permutations between NHWC and NCHW have
  // four entries.
  if (dims->size() != 4) return;
  const Shape permuted = TransposeShape(ToShape(*dims), permutation);
  dims->Assign(permuted.begin(), permuted.end());
}

// One pass over one graph.
class Adaptation {
 public:
  Adaptation(const OpRegistry* registry, const Workspace* ws, const NetDef& source,
             Runtime* target_runtime, Runtime* cpu_runtime, NetDef* target)
      : registry_(registry),
        ws_(ws),
        target_runtime_(target_runtime),
        cpu_runtime_(cpu_runtime),
        target_type_(target_runtime->GetRuntimeType()),
        is_quantized_model_(IsQuantizedModel(source)),
        net_(source, target) {}

  // The flow hands inputs over in the target's layout and base memory.
  void AdaptInput(InputOutputInfo* input) {
    RequireNoWeight(input->name());
    const DataFormat wanted = GetDefaultDataFormat(target_type_, is_quantized_model_);
    auto format = static_cast<DataFormat>(input->data_format());
    const Permutation dims = ActivationTransposeDims(format, wanted);
    // If NCHW is wanted, an NHWC input of {1, 224, 224, 3} becomes {1, 3, 224, 224}. An input that
    // is not four-dimensional keeps its declared format, and that is what net_ records.
    if (!dims.empty() && input->dims_size() == 4) {
      PermuteDims(input->mutable_dims(), dims);
      format = wanted;
      input->set_data_format(static_cast<int>(format));
    }
    net_.AddInput(input->name(), {target_runtime_->GetBaseMemoryType(), input->data_type(), format,
                                  ToShape(input->dims())});
  }

  // Works on a copy of the operator, which the context also points to. The device comes first
  // because the type, the layout and the order of the last two steps depend on it. Both of those
  // look inputs up by their current names, so the second builds on what the first put in.
  void AdaptOperator(OperatorDef op_def) {
    RequireKnownTensors(op_def);
    OpConditionContext context(ws_, net_.tensor_shapes(), &op_def, target_runtime_);
    AdaptDevice(&context, &op_def);
    AdaptDataType(&op_def);
    // Transposing is the CPU's work, so it comes before the way to the GPU and after the way back.
    if (op_def.device_type() == RT_OPENCL) {
      AdaptDataFormat(&context, &op_def);
      AdaptMemoryType(&context, &op_def);
    } else {
      AdaptMemoryType(&context, &op_def);
      AdaptDataFormat(&context, &op_def);
    }
    net_.AddOperator(op_def);
  }

  // The flow can only read an output from memory that it can map, in the declared type.
  void AdaptOutput(const InputOutputInfo& output) {
    const InternalOutputInfo* info = net_.Find(output.name());
    VEXA_REQUIRE(info != nullptr || ws_->HasWeight(output.name()), "No operator writes the output ",
                 output.name());
    // A CPU target needs nothing here, and a weight given out directly has no entry in net_.
    if (target_type_ == RT_CPU || info == nullptr) return;
    const MemoryType base = target_runtime_->GetBaseMemoryType();
    const bool mappable = info->mem_type == base || info->mem_type == CPU_BUFFER;
    // A tensor in other memory is moved to the base memory; one that could be mapped is still
    // converted if, say, it holds DT_HALF and the graph declares DT_FLOAT.
    if (!mappable || info->dtype != output.data_type()) {
      net_.TransformOutput(output.name(), base, output.data_type());
    }
  }

 private:
  // A weight may be a view of the caller's read-only blob.
  void RequireNoWeight(const std::string& written) const {
    VEXA_REQUIRE(!ws_->HasWeight(written), "The weight ", written, " cannot be written");
  }

  // Demands that operators come in topological order: an input must be a weight, a graph input or
  // the output of an operator already added.
  void RequireKnownTensors(const OperatorDef& op_def) const {
    for (const std::string& input : op_def.input()) {
      VEXA_REQUIRE(net_.Find(input) != nullptr || ws_->HasWeight(input), "Tensor ", input, " of ",
                   op_def.name(), " is not allocated by Workspace ahead");
    }
    for (const std::string& output : op_def.output()) RequireNoWeight(output);
  }

  // A light operator stays on the CPU unless one of its inputs is on the target already.
  RuntimeType ChooseOpRuntime(OpConditionContext* context, const OperatorDef& op_def) const {
    if (target_type_ == RT_CPU) return RT_CPU;
    const std::set<RuntimeType> available = registry_->AvailableRuntimes(op_def.type(), context);
    if (!available.contains(target_type_)) return RT_CPU;
    // From here on the target is possible. Without a CPU version there is no choice, and a filter
    // operator goes there whatever its inputs.
    if (!available.contains(RT_CPU) || std::ranges::count(kFilterOpTypes, op_def.type()) > 0) {
      return target_type_;
    }
    const auto on_target = [&](const std::string& input) {
      const InternalOutputInfo* info = net_.Find(input);
      // A weight that net_ does not know has no producer and pulls the operator nowhere.
      return info != nullptr && net_.ProducerRuntime(*info, target_type_) == target_type_;
    };
    return std::ranges::any_of(op_def.input(), on_target) ? target_type_ : RT_CPU;
  }

  void AdaptDevice(OpConditionContext* context, OperatorDef* op_def) const {
    VEXA_VLOG(3) << "Adapt device for op " << op_def->name();
    VEXA_VLOG(3) << "target_runtime_type: " << target_type_;
    const RuntimeType chosen = ChooseOpRuntime(context, *op_def);
    if (chosen != target_type_) {
      // The later layout and memory queries use this context, so it has to name the runtime that
      // was really chosen. With a CPU target the choice is RT_CPU as well, and nothing is marked
      // as a fallback.
      context->set_runtime(cpu_runtime_);
      ProtoArgHelper::SetProtoArg(op_def, IsFallbackTagName(), true);
      VEXA_LOG(INFO) << "Op " << op_def->name() << "(" << op_def->type() << ") fall back to CPU";
    }
    op_def->set_device_type(chosen);
  }

  // The CPU computes a half operator in float.
  static void AdaptDataType(OperatorDef* op_def) {
    if (op_def->device_type() != RT_CPU || OpDataType(*op_def) != DT_HALF) return;
    ProtoArgHelper::SetProtoArg(op_def, "T", DT_FLOAT);
    std::ranges::replace(*op_def->mutable_output_type(), DT_HALF, DT_FLOAT);
  }

  // An NCHW or AUTO operator takes its runtime's layout. AUTO declares its shapes as NHWC.
  void SettleOwnFormat(OperatorDef* op_def) const {
    const DataFormat declared = OpDataFormat(*op_def);
    if (declared != DataFormat::NCHW && declared != DataFormat::AUTO) return;
    // The operator's own device decides, not the target: one that fell back to the CPU gets the
    // CPU's layout.
    const DataFormat format =
        GetDefaultDataFormat(static_cast<RuntimeType>(op_def->device_type()), is_quantized_model_);
    // Stored even if no permutation follows, because AUTO must give way to a concrete format.
    ProtoArgHelper::SetProtoArg(op_def, "data_format", format);
    const Permutation dims =
        ActivationTransposeDims(declared == DataFormat::AUTO ? DataFormat::NHWC : declared, format);
    if (dims.empty()) return;
    for (OutputShape& shape : *op_def->mutable_output_shape()) {
      PermuteDims(shape.mutable_dims(), dims);
    }
  }

  void AdaptDataFormat(OpConditionContext* context, OperatorDef* op_def) {
    VEXA_VLOG(3) << "Adapt data format for op " << op_def->name();
    // Goes before the query, whose context points to this operator, so that the registry can see
    // the settled format.
    SettleOwnFormat(op_def);
    std::vector<DataFormat> wanted = registry_->InputsDataFormat(op_def->type(), context);
    // Inputs that the registry leaves out count as NONE, and the index below stays in range.
    wanted.resize(op_def->input_size(), DataFormat::NONE);
    for (int i = 0; i < op_def->input_size(); ++i) {
      const InternalOutputInfo* info = net_.Find(op_def->input(i));
      if (info == nullptr || info->shape.size() != 4) continue;
      const Permutation dims = GetTransposeDims(*op_def, i, info->data_format, wanted[i]);
      if (!dims.empty()) op_def->set_input(i, net_.Transposed(op_def->input(i), dims, wanted[i]));
    }
  }

  void AdaptMemoryType(OpConditionContext* context, OperatorDef* op_def) {
    VEXA_VLOG(3) << "Adapt memory type for op " << op_def->name();
    registry_->GetInOutMemoryTypes(op_def->type(), context);
    for (int i = 0; i < op_def->input_size(); ++i) {
      const InternalOutputInfo* info = net_.Find(op_def->input(i));
      if (info == nullptr) continue;
      MemoryType mem_type = context->GetInputMemType(i);
      const DataType dtype = context->GetInputDataType(i);
      // Matching memory is enough for a CPU buffer; in GPU memory the type has to match too, so a
      // DT_HALF image does not pass for a DT_FLOAT one.
      if (info->mem_type == mem_type && (mem_type == CPU_BUFFER || info->dtype == dtype)) continue;
      if (info->mem_type == GPU_IMAGE && mem_type == CPU_BUFFER) {
        mem_type = GPU_BUFFER;  // which the operator maps: one copy less
        context->SetInputInfo(i, mem_type, dtype);
      }
      op_def->set_input(i, net_.Transformed(op_def->input(i), mem_type, dtype,
                                            context->GetInputOpenCLBufferType(i), op_def->name()));
    }
    ProtoArgHelper::SetProtoArg(op_def, OutputMemoryTypeTagName(), context->output_mem_type());
  }

  const OpRegistry* registry_;
  const Workspace* ws_;
  Runtime* target_runtime_;
  Runtime* cpu_runtime_;
  RuntimeType target_type_;
  bool is_quantized_model_;
  AdaptedNet net_;
};

}  // namespace

VexaStatus NetDefAdapter::AdaptNetDef(const NetDef& net_def, Runtime* target_runtime,
                                      Runtime* cpu_runtime, NetDef* target_net_def) const {
  VEXA_LATENCY_LOGGER(1, "Adapting original NetDef");
  Adaptation adaptation(op_registry_, ws_, net_def, target_runtime, cpu_runtime, target_net_def);
  // The target's inputs are edited in place, and net_ must know them before the first operator
  // asks for them.
  for (InputOutputInfo& input : *target_net_def->mutable_input_info()) {
    adaptation.AdaptInput(&input);
  }
  for (const OperatorDef& op_def : net_def.op()) adaptation.AdaptOperator(op_def);
  for (const InputOutputInfo& output : net_def.output_info()) adaptation.AdaptOutput(output);
  VEXA_VLOG(3) << DebugString(*target_net_def);
  return VEXA_SUCCESS;
}

}  // namespace vexa
