/*
 * Turns a Graph into the message that the engine loads: one net, with an operator for each layer
 * and a tensor for each constant. CreateMultiNet leads through CreateNet to CreateOperators and
 * CreateTensors, which append to the same NetDef. Operators find their inputs by name alone, so
 * the names written on both sides must come from the same Graph. No weights are copied here; a
 * tensor holds only its offset in the blob, which therefore must follow that Graph's order.
 */
#include "models/description.h"

#include <string>

#include "vexa/core/enums.h"
#include "vexa/proto/vexa.pb.h"
#include "vexa/utils/logging.h"

namespace models {
namespace {

constexpr char kGraphName[] = "default_graph";

// The operators' codes.
constexpr int kNoPadding = 0;
// The engine pads so that only the stride shrinks the picture, which is what OutputExtent assumes
// when it rounds up.
constexpr int kSamePadding = 1;
constexpr int kEltwiseSum = 0;
constexpr int kAveragePooling = 1;
// Channels come last in N, H, W, C. Graph::InferShape adds up the same axis for a concatenation.
constexpr int kChannelAxis = 3;

// Appends to the arguments of a net or of an operator.
class Arguments {
 public:
  explicit Arguments(google::protobuf::RepeatedPtrField<vexa::Argument>* list) : list_(list) {}

  // A template, so that enums, bools and ints all pass through one cast to the 64-bit field.
  template <typename Integer>
  Arguments& Int(const char* name, Integer value) {
    Add(name)->set_i(static_cast<int64_t>(value));
    return *this;
  }
  Arguments& Ints(const char* name, const Shape& values) {
    Add(name)->mutable_ints()->Add(values.begin(), values.end());
    return *this;
  }
  Arguments& Pair(const char* name, int both) { return Ints(name, {both, both}); }

  // A linear layer gets no argument at all. The limit of 6 goes in a second argument, because
  // RELUX alone does not say where to clip.
  void Activate(Activation activation) {
    if (activation == Activation::kRelu) Add("activation")->set_s("RELU");
    if (activation == Activation::kRelu6) {
      Add("activation")->set_s("RELUX");
      Add("max_limit")->set_f(6);
    }
  }

 private:
  vexa::Argument* Add(const char* name) {
    vexa::Argument* argument = list_->Add();
    argument->set_name(name);
    return argument;
  }

  // Borrowed from the message under construction, which must outlive this object.
  google::protobuf::RepeatedPtrField<vexa::Argument>* list_;
};

// Only Deconv2D reads output_shape, and only the two other convolutions pass on op.activation.
void SetTypeAndArguments(const Op& op, const Shape& output_shape, vexa::OperatorDef* def) {
  Arguments args(def->mutable_arg());
  args.Int("T", vexa::DT_HALF).Int("framework_type", vexa::TENSORFLOW);
  args.Int("data_format", vexa::DataFormat::AUTO);
  // Without a default case, the compiler can warn when a new OpType is not handled here.
  switch (op.type) {
    case OpType::kConv2D:
    case OpType::kDepthwiseConv2d:
      args.Int("padding", kSamePadding).Pair("strides", op.stride).Pair("dilations", op.dilation);
      args.Activate(op.activation);
      return def->set_type(op.type == OpType::kConv2D ? "Conv2D" : "DepthwiseConv2d");
    case OpType::kDeconv2D:
      // The transposed convolution gets its output shape twice: here as an argument, and as a
      // constant input in CreateOperator.
      args.Int("padding", kSamePadding).Pair("strides", op.stride).Ints("dim", output_shape);
      return def->set_type("Deconv2D");
    case OpType::kSum:
      args.Int("type", kEltwiseSum).Int("has_data_format", true);
      return def->set_type("Eltwise");
    case OpType::kAveragePool:
      // The inferred shape ignores the kernel, so unpadded pooling agrees with it when kernel and
      // stride are equal and divide the input: 64 with 4 and 4 gives 16 both ways.
      args.Int("pooling_type", kAveragePooling).Int("padding", kNoPadding);
      args.Pair("strides", op.stride).Pair("kernels", op.kernel);
      return def->set_type("Pooling");
    case OpType::kResizeBilinear:
      args.Pair("size", op.size).Int("align_corners", true);
      return def->set_type("ResizeBilinear");
    case OpType::kConcat:
      args.Int("axis", kChannelAxis).Int("has_data_format", true);
      return def->set_type("Concat");
    case OpType::kSoftmax:
      args.Int("has_data_format", true);
      return def->set_type("Softmax");
  }
}

void CreateOperator(const Graph& graph, int index, vexa::OperatorDef* def) {
  const Layer& layer = graph.layers()[index];
  VEXA_LATENCY_LOGGER(2, "Create operator ", layer.names.op);
  const Shape& shape = graph.shape(index);
  SetTypeAndArguments(layer.op, shape, def);
  def->add_output_shape()->mutable_dims()->Add(shape.begin(), shape.end());
  def->set_name(layer.names.op);
  def->set_uint_field_100(0);
  for (const int source : layer.sources) def->add_input(graph.tensor_name(source));
  // Inputs are positional: first the sources, then these roles in this order. A missing constant
  // has a null name and leaves no gap, so a convolution without bias ends with its filter.
  for (const Role role : {Role::kFilter, Role::kOutputShape, Role::kBias}) {
    if (const char* name = layer.constant_name(role)) def->add_input(name);
  }
  def->add_output(layer.names.output);
}

void CreateTensor(const Graph& graph, const Constant& constant, vexa::ConstTensor* tensor) {
  // Never null here, as the Graph constructor drops constants without a name.
  const char* name = graph.layers()[constant.layer].constant_name(constant.role);
  VEXA_LATENCY_LOGGER(2, "Create tensor ", name);
  tensor->set_name(name);
  tensor->set_offset(constant.offset);
  // Counts elements, while the offset counts bytes: a filter of 16 x 8 x 3 x 3 has 1152 elements
  // and takes 2304 bytes.
  tensor->set_data_size(ElementCount(constant.dims));
  tensor->mutable_dims()->Add(constant.dims.begin(), constant.dims.end());
  tensor->set_scale(0);
  tensor->set_zero_point(0);
  tensor->set_uint_field_100(0);
  // Has to agree with Constant::bytes, which counts 4 bytes for an entry of a shape and 2 for a
  // weight.
  tensor->set_data_type(constant.role == Role::kOutputShape ? vexa::DT_INT32 : vexa::DT_HALF);
  tensor->set_quantized(false);
}

void CreateOperators(const Graph& graph, vexa::NetDef* net) {
  VEXA_LATENCY_LOGGER(1, "Create operators");
  net->mutable_op()->Reserve(graph.last_layer() + 1);
  for (int i = 0; i <= graph.last_layer(); ++i) CreateOperator(graph, i, net->add_op());
}

void CreateTensors(const Graph& graph, vexa::NetDef* net) {
  VEXA_LATENCY_LOGGER(1, "Create tensors");
  net->mutable_tensors()->Reserve(static_cast<int>(graph.constants().size()));
  for (const Constant& constant : graph.constants()) {
    CreateTensor(graph, constant, net->add_tensors());
  }
}

// The network's ends are plain floats, neither scaled nor shifted.
void DescribeEnd(const Graph& graph, int layer, vexa::InputOutputInfo* info) {
  info->set_name(graph.tensor_name(layer));
  info->set_int_field_2(0);
  info->set_data_format(static_cast<int32_t>(vexa::DataFormat::NHWC));
  info->set_float_field_7(0);
  info->set_int_field_8(0);
  // Model::Run passes float arrays, so the ends stay DT_FLOAT although the net itself is DT_HALF.
  info->set_data_type(vexa::DT_FLOAT);
  info->mutable_dims()->Add(graph.shape(layer).begin(), graph.shape(layer).end());
}

void CreateNet(const Graph& graph, vexa::NetDef* net) {
  VEXA_LATENCY_LOGGER(1, "Create net ", kGraphName);
  CreateOperators(graph, net);
  CreateTensors(graph, net);
  // OIHW is the order in which Graph::InferDims lists a filter's dimensions and Weights::Set lays
  // out its values. Changing one means changing all three.
  Arguments(net->mutable_arg())
      .Int("filter_format", vexa::DataFormat::OIHW)
      .Int("data_format", vexa::DataFormat::NHWC)
      .Int("framework_type", vexa::TENSORFLOW)
      .Int("opencl_mem_type", vexa::GPU_IMAGE)
      .Int("runtime_type", vexa::RT_OPENCL);
  net->set_data_type(vexa::DT_HALF);
  net->set_name(kGraphName);
  net->set_infer_order(0);
  net->set_data_offset(0);
  // The field has 32 bits, so a blob must stay below 2 GiB.
  net->set_data_size(static_cast<int32_t>(graph.blob_size()));
  DescribeEnd(graph, kInput, net->add_input_info());
  DescribeEnd(graph, graph.last_layer(), net->add_output_info());
}

}  // namespace

std::shared_ptr<vexa::MultiNetDef> CreateMultiNet(const Graph& graph) {
  VEXA_LATENCY_LOGGER(1, "Create multi net ");
  auto model = std::make_shared<vexa::MultiNetDef>();
  model->set_int_field_1(1);
  model->set_string_field_2("");
  {
    VEXA_LATENCY_LOGGER(1, "Create tensors");
    CreateNet(graph, model->add_net_def());
  }
  // Model::LoadInto passes these same two names to Init.
  model->add_input_tensor(graph.tensor_name(kInput));
  model->add_output_tensor(graph.tensor_name(graph.last_layer()));
  return model;
}

}  // namespace models
