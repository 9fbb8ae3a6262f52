/*
 * Builds the adapted graph operator by operator and records each tensor's memory type, data type,
 * layout and shape as it goes. Conversions look up their source in that record, so a tensor has to
 * be added before it can be converted. Each conversion is itself added as an ordinary operator,
 * which makes its result available for further conversions. Intermediate conversions are cached by
 * source and target properties, while converting a model output instead renames the tensor inside
 * the graph.
 */
#include "vexa/core/adapter/adapted_net.h"

#include <algorithm>

#include "vexa/core/proto/arg_helper.h"

namespace vexa {
namespace {

std::string TransformedName(const std::string& name, const char* tag, MemoryType mem_type) {
  return MakeString(name, "_", tag, "_", mem_type);
}

// An inserted operator, named after its output.
OperatorDef ConversionOpDef(const char* type, RuntimeType runtime, const std::string& input,
                            const std::string& output, const InternalOutputInfo& result) {
  OperatorDef def;
  def.set_name("vexa_node_" + output);
  def.set_type(type);
  def.add_input(input);
  def.add_output(output);
  def.set_device_type(runtime);
  ProtoArgHelper::SetProtoArg(&def, OutputMemoryTypeTagName(), result.mem_type);
  ProtoArgHelper::SetProtoArg(&def, "T", result.dtype);
  ProtoArgHelper::SetProtoArg(&def, "data_format", result.data_format);
  // An empty shape means unknown, and then no output_shape is written; AddOperator reads its
  // absence back as unknown.
  if (!result.shape.empty()) {
    def.add_output_shape()->mutable_dims()->Assign(result.shape.begin(), result.shape.end());
  }
  return def;
}

OperatorDef BuildTransformOpDef(const std::string& input, const std::string& output,
                                const InternalOutputInfo& result, BufferContentType content_type) {
  OperatorDef def = ConversionOpDef("BufferTransform", RT_OPENCL, input, output, result);
  ProtoArgHelper::SetProtoArg(&def, "content_type", content_type);
  return def;
}

}  // namespace

AdaptedNet::AdaptedNet(const NetDef& source, NetDef* target) : target_(target) {
  *target->mutable_arg() = source.arg();
  *target->mutable_tensors() = source.tensors();
  *target->mutable_input_info() = source.input_info();
  *target->mutable_output_info() = source.output_info();
  // Weights get a shape but no entry in output_map_, which is why Find returns null for them.
  for (const ConstTensor& weight : source.tensors()) {
    tensor_shape_map_[weight.name()] = ToShape(weight.dims());
    taken_names_.insert(weight.name());
  }
  for (const InputOutputInfo& input : source.input_info()) taken_names_.insert(input.name());
  // Reserves the outputs of operators that haven't been added yet, so that a generated name can't
  // clash with one that arrives later.
  for (const OperatorDef& op : source.op()) {
    taken_names_.insert(op.output().begin(), op.output().end());
  }
}

const InternalOutputInfo* AdaptedNet::Find(const std::string& name) const {
  const auto found = output_map_.find(name);
  return found != output_map_.end() ? &found->second : nullptr;
}

RuntimeType AdaptedNet::ProducerRuntime(const InternalOutputInfo& info,
                                        RuntimeType of_model_inputs) const {
  // Model inputs have no producer to ask, so the caller's choice stands in.
  if (info.op_idx < 0) return of_model_inputs;
  return static_cast<RuntimeType>(target_->op(info.op_idx).device_type());
}

void AdaptedNet::AddInput(const std::string& name, const InternalOutputInfo& info) {
  // emplace keeps an existing entry, so adding a name twice doesn't update what is known about it.
  output_map_.emplace(name, info);
  tensor_shape_map_.emplace(name, info.shape);
}

void AdaptedNet::AddOperator(const OperatorDef& op_def) {
  // Listed types are used only if there is one for each output; otherwise all outputs take the
  // operator's own data type.
  const bool has_types = op_def.output_type_size() == op_def.output_size();
  for (int i = 0; i < op_def.output_size(); ++i) {
    const bool has_shape = i < op_def.output_shape_size();
    // op_size() is read before the operator is appended, so it equals the index the operator is
    // about to get.
    const InternalOutputInfo info = {
        OpMemoryType(op_def), has_types ? op_def.output_type(i) : OpDataType(op_def),
        OpDataFormat(op_def), has_shape ? ToShape(op_def.output_shape(i).dims()) : Shape(),
        target_->op_size()};
    output_map_.emplace(op_def.output(i), info);
    // Placers think in the GPU's layout, wherever the producer runs.
    const bool is_nchw = info.data_format == DataFormat::NCHW && info.shape.size() == 4;
    tensor_shape_map_.emplace(op_def.output(i),
                              is_nchw ? TransposeShape(info.shape, kNchwToNhwc) : info.shape);
  }
  *target_->add_op() = op_def;
}

std::string AdaptedNet::UniqueName(const std::string& wanted) {
  std::string name = wanted;
  // insert both tests and reserves the name. If "a" is taken, "a_2" is tried, then "a_3".
  for (int n = 2; !taken_names_.insert(name).second; ++n) name = MakeString(wanted, "_", n);
  return name;
}

std::string AdaptedNet::Transposed(const std::string& name, const Permutation& dims,
                                   DataFormat format) {
  // Refers to the cache slot itself, so assigning the name below fills the cache. An empty string
  // marks a conversion not made yet. std::map keeps references valid when other entries are
  // inserted.
  std::string& transposed = transposed_[{name, dims, format}];
  if (!transposed.empty()) return transposed;
  transposed = UniqueName(MakeString(name, "_data_format_", dims));

  // Also stays valid while the operators added below insert their outputs into the map.
  const InternalOutputInfo& info = output_map_.at(name);
  // The CPU can map a buffer but not read an image's layout.
  const std::string input =
      info.mem_type == GPU_IMAGE
          ? Transformed(name, GPU_BUFFER, info.dtype, IN_OUT_CHANNEL, transposed, "_mem_type_")
          : name;
  OperatorDef def =
      ConversionOpDef("Transpose", RT_CPU, input, transposed,
                      {CPU_BUFFER, info.dtype, format, TransposeShape(info.shape, dims)});
  Argument* argument = def.add_arg();
  argument->set_name("dims");
  argument->mutable_ints()->Assign(dims.begin(), dims.end());
  AddOperator(def);
  return transposed;
}

std::string AdaptedNet::Transformed(const std::string& name, MemoryType mem_type, DataType dtype,
                                    BufferContentType content_type, const std::string& reader,
                                    const char* tag) {
  // The tag and reader aren't part of the key: a later request that differs only in those gets the
  // first result, under its first name.
  std::string& transformed = transformed_[{name, mem_type, dtype, content_type}];
  if (!transformed.empty()) return transformed;
  transformed = UniqueName(TransformedName(name, tag, mem_type));

  const InternalOutputInfo& info = output_map_.at(name);
  VEXA_VLOG(1) << "Add Transform operation for " << reader << " to transform its tensor " << name
               << "', from memory type " << info.mem_type << " to " << mem_type;
  AddOperator(BuildTransformOpDef(name, transformed,
                                  {mem_type, dtype, info.data_format, info.shape}, content_type));
  return transformed;
}

void AdaptedNet::TransformOutput(const std::string& name, MemoryType mem_type, DataType dtype) {
  // A copy, not a reference, because the entry is erased below while its values are still needed.
  const InternalOutputInfo info = output_map_.at(name);
  VEXA_REQUIRE(info.op_idx >= 0, "The model's input ", name, " cannot be converted in place");
  VEXA_VLOG(1) << "Add Transform operation to transform output tensor '" << name
               << "', from memory type " << info.mem_type << " to " << mem_type
               << ", from Data Type " << info.dtype << " to " << dtype;

  const std::string inner_name = UniqueName(TransformedName(name, "mem_type", mem_type));
  // The producer and all present readers move to the inner name, which frees the public name for
  // the new operator's output. For a tensor "out", the producer now writes the inner name and the
  // conversion turns that into "out".
  for (OperatorDef& op : *target_->mutable_op()) {
    std::replace(op.mutable_input()->begin(), op.mutable_input()->end(), name, inner_name);
    std::replace(op.mutable_output()->begin(), op.mutable_output()->end(), name, inner_name);
  }
  // Without this, emplace in AddOperator would keep the old description, with the old memory type
  // and producer.
  output_map_.erase(name);
  // Only DT_FLOAT16 is replaced; other types are recorded as requested.
  const DataType stored = dtype == DT_FLOAT16 ? DT_HALF : dtype;
  AddOperator(BuildTransformOpDef(
      inner_name, name, {mem_type, stored, info.data_format, info.shape}, IN_OUT_CHANNEL));
}

}  // namespace vexa
