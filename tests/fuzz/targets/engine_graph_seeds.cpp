// A small model for every operator and every kind of kernel, and some with several.
#include "tests/fuzz/targets/engine_graph.h"
#include "tests/vexa/support/test_graph.h"

namespace fuzz {
namespace {

using namespace vexa;
using namespace vexa::test;
using Reals = std::vector<float>;

// Lists small operators as rows of tables and makes a serialized model of each. Four functions
// return the rows, grouped by the kind of data that the operators work on; graph_of builds a graph
// from a row, and seed_of joins graphs with their weights into one input. seeds puts two inputs
// made of residual blocks before them. A further operator needs only a row, and the mutation then
// lends out its arguments too, since it collects the operators from these seeds.
struct OneOperator {
  const char* type;
  std::vector<TestTensor> inputs;  // all but the first are weights
  Args args = {};
  // Each output is named and typed alike, so a row cannot give two outputs different types.
  int output_count = 1;
  DataType output_type = DT_FLOAT;
  // Applies to the graph's input only, as weights are added without a format.
  DataFormat input_format = DataFormat::NONE;
};

TestTensor any(Shape shape) { return RandomFloats(std::move(shape)); }
// One dimension, as long as the list: {1, 12, 18, 4} has the shape {4}.
TestTensor list(const std::vector<int32_t>& values) { return Ints({std::ssize(values)}, values); }

std::vector<OneOperator> window_operators() {
  // Four channels of 6 by 9. The sides differ, so a kernel that swaps height and width shows. The
  // bias has one value for each of four output channels.
  const TestTensor image = any({1, 4, 6, 9}), bias = any({4});
  // Takes the arguments by value and appends the same stride for both directions, so that a shared
  // list such as `padded` stays unchanged.
  const auto window = [](int stride, Args more = {}) {
    more.push_back({"strides", {stride, stride}});
    return more;
  };
  const Args padded = {{"padding_values", {2, 2}}, {"dilations", {1, 1}}};
  const Args caffe = {{"framework_type", CAFFE}, {"padding_values", {2, 2}}};
  std::vector<OneOperator> rows = {
      {"Conv2D", {any({1, 8, 18, 18}), any({8, 8, 3, 3})}, window(1, {{"padding", 1}})},
      {"Conv2D", {image, any({2, 4, 2, 3})}, window(1, {{"dilations", {2, 2}}, {"padding", 0}})},
      {"Deconv2D",
       {image, any({4, 4, 3, 3}), list({1, 12, 18, 4}), bias},
       window(2, {{"padding", 1}})},
      {"DepthwiseDeconv2d", {image, any({2, 4, 3, 3})}, window(2, {{"group", 2}})},
      {"Pooling", {image}, window(2, {{"kernels", {3, 3}}, {"pooling_type", 2}, {"padding", 1}})},
      {"Pooling",
       {image},
       window(1, {{"kernels", {2, 2}}, padded[0], padded[1], {"round_mode", 0}})},
      {"ExtractImagePatches", {image}, window(2, {{"kernels", {2, 2}}, {"padding", 1}, padded[1]})},
      {"InferConv2dShape", {image}, window(1, {{"kernels", {2, 9, 3, 3}}, padded[0]}), 1, DT_INT32},
  };
  // One convolution for each shape of kernel. The filters are {2, 4, height, width}: their 4 is
  // the number of channels of the image, and their 2 is the length of the bias.
  for (const Shape& kernel : std::vector<Shape>{{1, 1}, {3, 3}, {5, 5}, {7, 7}, {1, 7}, {7, 1}}) {
    rows.push_back(
        {"Conv2D", {image, any({2, 4, kernel[0], kernel[1]}), any({2})}, window(1, padded)});
  }
  // Here the transposed depthwise convolution has 4 groups, as many as the image has channels,
  // whereas the row further up has 2.
  for (const int stride : {1, 2}) {
    rows.push_back({"DepthwiseConv2d", {image, any({1, 4, 3, 3}), bias}, window(stride, padded)});
    rows.push_back({"Deconv2D", {image, any({2, 4, 4, 4})}, window(stride, caffe)});
    rows.push_back({"DepthwiseDeconv2d",
                    {image, any({1, 4, 3, 3})},
                    window(stride, {{"group", 4}, padded[0]})});
  }
  return rows;
}

// The image has 4 channels of 4 by 6, and `channels` holds one value for each of them, so it can
// serve as slope, scale, offset, mean or variance. A change to the image's channels has to be
// followed there and in the group and block sizes: the 4 channels must divide by a group of 2 and
// by a squared block of 2.
std::vector<OneOperator> image_operators() {
  const TestTensor image = any({1, 4, 4, 6}), channels = any({4});
  const Args resize = {
      {"size", {5, 9}}, {"align_corners", 0}, {"coordinate_transformation_mode", 1}};
  // One side grows and the other shrinks: 4 by 6 becomes 8 by 3.
  const Args scales = {{"height_scale", 2.f}, {"width_scale", 0.5f}};
  return {
      {"Activation", {image, channels}, {{"activation", "PRELU"}}},
      {"Activation", {image}, {{"activation", "RELUX"}, {"max_limit", 6.f}}},
      {"Activation", {image}, {{"activation", "TANH"}}},
      {"BatchNorm", {image, channels, channels, channels, channels}, {{"epsilon", 2.f}}},
      {"BatchToSpaceND", {any({4, 2, 3, 3})}, {{"block_shape", {2, 2}}, {"crops", {0, 1, 1, 0}}}},
      {"BiasAdd", {image, channels}, {{"has_data_format", 1}}},
      {"ChannelShuffle", {image}, {{"group", 2}}},
      {"Crop", {image, any({1, 2, 2, 3})}, {{"offset", {-1, 1, 1, 2}}}},
      {"DepthToSpace", {image}, {{"block_size", 2}, {"mode", "CRD"}}},
      {"FullyConnected", {image, any({2, 4, 4, 6}), any({2})}},
      {"GroupNorm", {image}, {{"group_num", 2}}},
      {"InstanceNorm", {image, channels, channels}, {{"affine", 1}}},
      {"LocalResponseNorm", {image}, {{"depth_radius", 1}, {"beta", 0.75f}}},
      {"LpNorm", {image}, {{"p", 2}, {"axis", 1}}},
      {"MVNorm",
       {image},
       {{"across_channels", 1}, {"normalize_variance", 1}},
       1,
       DT_FLOAT,
       DataFormat::NCHW},
      {"NonlocalReshape", {image, any({1, 4, 6, 4})}},
      {"Pad", {image}, {{"paddings", {0, 0, 1, 0, 1, 2, 2, 1}}, {"pad_type", 1}}},
      {"ResizeBicubic", {image}, resize},
      {"ResizeBilinear", {image}, resize},
      {"ResizeBilinear", {image}, scales},
      {"ResizeNearestNeighbor", {image}, resize},
      {"ResizeNearestNeighbor", {image, list({3, 8})}, {{"nearest_mode", "round_prefer_floor"}}},
      {"Softmax", {image}, {{"use_log", 0}, {"has_data_format", 1}}},
      {"SpaceToBatchND", {image}, {{"block_shape", {2, 2}}, {"paddings", {1, 1, 0, 2}}}},
      {"SpaceToDepth", {image}, {{"block_size", 2}}},
      {"SqrDiffMean", {image, any({1, 4, 1, 1})}},
      {"PriorBox",
       {image, any({1, 1, 8, 8})},
       {{"min_size", Reals{2}},
        {"max_size", Reals{4}},
        {"aspect_ratio", Reals{1, 2}},
        {"variance", Reals{1, 1, 2, 2}},
        {"clip", 1},
        {"step_w", 2.f},
        {"step_h", 2.f}}},
      {"DetectionOutput",
       {any({1, 12}), any({1, 6}), any({1, 2, 12})},
       {{"num_classes", 2}, {"nms_top_k", 3}, {"keep_top_k", 2}, {"confidence_threshold", -1.f}}},
  };
}

// The extents 2, 3 and 4 of x all differ, so that a mistaken axis changes the shape of the result.
// The arguments are chosen to fit them: splitting axis 2 into 2 outputs gives extents of 2, and
// unstacking axis 0 gives exactly 2 outputs.
std::vector<OneOperator> tensor_operators() {
  // `one` has no dimensions and so a single value. The indices stay below 3, the extent of axis 1
  // from which Gather takes them.
  const TestTensor x = any({2, 3, 4}), one = any({}), indices = Ints({2, 2}, {0, 1, 2, 1});
  // One value for each of the 2 entries in the first dimension of x. As bytes it cannot become the
  // graph's input, so graph_of stores it among the weights.
  const TestTensor condition = TestTensor::Of<uint8_t>({2}, {1, 0});
  return {
      {"AddN", {x, x, x}},
      {"ArgMax", {x}, {{"axis", 2}, {"top_k", 1}, {"out_val", 0}, {"keepdims", 1}}, 1, DT_INT32},
      {"ArgMax", {x}, {{"axis", 2}, {"top_k", 2}, {"out_val", 1}, {"framework_type", CAFFE}}},
      {"Cast", {x}, {}, 1, DT_INT32},
      {"Concat", {x, x}, {{"axis", 1}}},
      {"Cumsum", {x}, {{"axis", 1}, {"exclusive", 1}, {"reverse", 0}}},
      {"Eltwise", {x, any({4})}, {{"type", 0}, {"coeff", Reals{1, 2}}}},
      {"Eltwise", {any({1, 2, 3, 4}), any({1, 2, 1, 1})}, {{"type", 3}, {"has_data_format", 1}}},
      {"Eltwise", {x}, {{"type", 9}, {"scalar_input", 2.f}, {"scalar_input_index", 1}}},
      {"Eltwise", {indices, list({3, 1})}, {{"type", 11}, {"T", DT_INT32}}, 1, DT_INT32},
      {"ExpandDims", {x}, {{"axis", 1}}},
      {"Gather", {x, indices}, {{"axis", 1}}},
      {"Identity", {x}},
      {"MatMul", {x, any({2, 5, 4}), any({5})}, {{"transpose_a", 0}, {"transpose_b", 1}}},
      {"MatMul", {any({1, 4}), any({4, 9})}},
      {"OneHot", {x}, {{"depth", 3}, {"axis", -1}}},
      {"Reduce", {any({1, 2, 3, 4})}, {{"axis", {1, 2}}, {"reduce_type", 0}, {"keepdims", 1}}},
      {"Reduce", {indices}, {{"axis", {1}}, {"reduce_type", 3}, {"T", DT_INT32}}, 1, DT_INT32},
      {"Reshape", {x, list({0, -1, 2})}},
      {"Reshape", {x}, {{"dim", {4, -1}}}},
      {"Reverse", {x, list({1})}},
      {"ScalarMath", {one, one}, {{"type", 3}}},
      {"ScalarMath",
       {Ints({}, {1})},
       {{"type", 11}, {"scalar_input", 2.f}, {"T", DT_INT32}},
       1,
       DT_INT32},
      {"Shape", {x}, {}, 1, DT_INT32},
      {"Slice", {x}, {{"axes", {2}}, {"starts", {1}}, {"ends", {3}}}},
      {"Slice", {x, list({1}), list({3}), list({2}), list({1})}},
      {"Softmax", {any({3, 4})}, {{"use_log", 1}}},
      {"Split", {x}, {{"axis", 2}}, 2},
      {"Squeeze", {any({1, 3, 1})}, {{"axis", {2}}}},
      {"Stack", {x, x}, {{"axis", 1}}},
      {"StridedSlice",
       {x, list({0, 2, 1}), list({2, 0, 3}), list({1, -1, 2})},
       {{"begin_mask", 0}, {"end_mask", 2}, {"shrink_axis_mask", 1}, {"slice", 0}}},
      {"Tile", {x, list({1, 2, 2})}},
      {"Transpose", {any({1, 2, 3, 4})}, {{"dims", {0, 2, 3, 1}}}},
      {"Unsqueeze", {x}, {{"axis", {0, 2}}}},
      {"Unstack", {x}, {{"axis", 0}}, 2},
      {"Fill", {list({}), one}, {{"T", DT_FLOAT}}},
      {"Select", {condition, x, x}},
  };
}

// The operators work along the middle dimension of {1, 4, 6}, which has 4 frames of 6 values. The
// indexes in the rows must therefore stay below 4, and the block and group sizes must fit 6: a
// block_dim of 3 makes two blocks, and the sizes 2 and 4 of SumGroup add up to 6.
std::vector<OneOperator> sequence_operators() {
  const TestTensor frames = any({1, 4, 6});
  // Leaves out frame 1 and takes frame 3 twice, so that the result is no plain copy of the input
  // although it has as many frames.
  const Arg picks = {"forward_indexes", {0, 2, 3, 3}};
  return {
      {"DynamicLSTM",
       {frames, any({1, 1, 2}), any({1, 1, 2}), any({8, 8}), any({3, 2}), any({3, 2}), any({8}),
        any({3})},
       {picks,
        {"prev_out_delay", -1},
        {"prev_cell_delay", -1},
        {"prev_out_offset", 1},
        {"prev_out_dim", 2},
        {"prev_cell_dim", 2},
        {"subsample_factor", 1},
        {"bias_a", 1},
        {"cell_cache_indexes", {3}},
        {"out_cache_indexes", {3}}},
       3},
      {"ExtractPooling",
       {frames},
       {{"forward_indexes", {0, 3}},
        {"counts", Reals{3}},
        {"num_log_count", 1},
        {"include_variance", 1}}},
      {"IfDefined",
       {frames, frames},
       {{"forward_indexes", {-1, 0, 1}}, {"cache_forward_indexes", {3}}}},
      {"KaldiBatchNorm", {frames, any({3}), any({3})}, {{"block_dim", 3}, {"test_mode", 1}}},
      {"LSTMNonlinear", {any({1, 2, 13}), any({3, 2})}},
      {"PNorm", {frames}, {{"p", 2}, {"output_dim", 2}}},
      {"PadContext", {frames}, {{"left_context", 1}, {"right_context", 2}}},
      {"ReplaceIndex", {frames}, {picks}},
      {"Splice",
       {frames},
       {picks,
        {"context", {-1, 0}},
        {"const_component_dim", 1},
        {"forward_const_indexes", {0, 1}}}},
      {"Subsample", {frames}, {picks}},
      {"SumGroup", {frames, list({2, 4})}},
      {"TargetRMSNorm", {frames}, {{"block_dim", 3}, {"add_log_stddev", 1}, {"target_rms", 1.f}}},
  };
}

// No output shape is declared, so each output is a block of its own for the sanitizer to watch.
TestGraph graph_of(const OneOperator& row) {
  TestGraph graph;
  Names inputs, outputs;
  for (const TestTensor& tensor : row.inputs) {
    // The size is read before the name is added, so the names start at x0. A tensor that occurs
    // twice in a row gets two names, and so two separate entries in the graph.
    const std::string& name = inputs.emplace_back("x" + std::to_string(inputs.size()));
    // The name is already in the list, so a size of 1 means the first tensor. Bytes become a
    // weight even there, because the tensors that `run` makes for a graph's inputs are floats or
    // 32-bit integers.
    if (inputs.size() == 1 && tensor.dtype != DT_UINT8) {
      graph.Input(name, tensor, row.input_format);
    } else {
      graph.Weight(name, tensor);
    }
  }
  // Happens when the only candidate for an input held bytes, as for Select. No operator reads this
  // tensor.
  if (graph.inputs.empty()) graph.Input("unused", any({1}));
  for (int i = 0; i < row.output_count; ++i) outputs.push_back("y" + std::to_string(i));
  OperatorDef& op = graph.Op(row.type, inputs, outputs, row.args);
  for (const std::string& name : outputs) {
    // One type for each output, in the order of the names.
    op.add_output_type(row.output_type);
    graph.Output(name, {}, DataFormat::NONE, row.output_type);
  }
  return graph;
}

// As a converter writes it: NHWC with declared shapes, so that it is adapted and its memory
// planned.
TestGraph residual_block(const std::string& input, const std::string& output) {
  // In NHWC: 4 by 4 with 2 channels. Every declared shape below has to agree with it.
  const Shape shape = {1, 4, 4, 2};
  const Arg automatic = {"data_format", DataFormat::AUTO}, is_image = {"has_data_format", 1};
  TestGraph graph;
  // `run` chooses the runtime by the graph's name, so graphs of one model need different names.
  // The output's name provides that.
  graph.net.set_name(output);
  graph.Input(input, any(shape), DataFormat::NHWC);
  // Two filters for two channels, so the convolution keeps the channels and its result can be
  // added to a tensor of the same shape.
  graph.Weight("filter", any({2, 2, 3, 3}));
  graph.Weight("bias", Halves({2}, {1, 2}));
  graph.Weight("addend", any(shape));
  graph.Op("Conv2D", {input, "filter", "bias"}, {"conv"},
           {automatic, {"strides", {1, 1}}, {"activation", "RELU"}}, {shape});
  graph.Op("Identity", {"conv"}, {"view"}, {automatic}, {shape});
  graph.Op("Eltwise", {"view", "addend"}, {"sum"}, {automatic, is_image, {"type", 0}}, {shape});
  // Reads the input again after the convolution, so its memory must last until here. Joining 2 and
  // 2 channels gives the 4 of the declared shape.
  graph.Op("Concat", {"sum", input}, {"both"}, {automatic, is_image, {"axis", 3}}, {{1, 4, 4, 4}});
  // Divides the 4 channels into 2 and 2, so the output has the input's shape and blocks can be
  // chained. Nothing reads "rest".
  graph.Op("Split", {"both"}, {output, "rest"}, {automatic, is_image, {"axis", 3}}, {shape, shape});
  graph.Output(output, shape, DataFormat::NHWC);
  return graph;
}

// The graphs share the weights of the first.
Seed seed_of(const std::string& name, const std::vector<TestGraph>& graphs) {
  // The weights of later graphs are dropped, so their offsets must fit those of the first. That
  // holds for residual blocks, which add the same weights in the same order. The list must not be
  // empty.
  EngineInput input = {graphs.front().weights, {}};
  for (const TestGraph& graph : graphs) {
    NetDef& net = *input.model.add_net_def() = graph.net;
    // The size already includes this graph, so the order counts from 1.
    net.set_infer_order(input.model.net_def_size());
  }
  return {name, input.serialized()};
}

}  // namespace

std::vector<Seed> seeds() {
  // In the second seed, "middle" is what the first graph writes and the next one reads. `run` then
  // provides only "in" and asks only for "out".
  std::vector<Seed> seeds = {
      seed_of("block", {residual_block("in", "out")}),
      seed_of("two_graphs", {residual_block("in", "middle"), residual_block("middle", "out")})};
  for (const auto& rows :
       {window_operators(), image_operators(), tensor_operators(), sequence_operators()}) {
    for (const OneOperator& row : rows) {
      // The number keeps the names apart, as several rows share a type, and each name becomes a
      // file in the corpus. Two seeds are there already, so the first row is 2_Conv2D. A row
      // inserted in the middle renames all that follow.
      seeds.push_back(seed_of(std::to_string(seeds.size()) + "_" + row.type, {graph_of(row)}));
    }
  }
  return seeds;
}

}  // namespace fuzz
