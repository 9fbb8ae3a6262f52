/*
 * Runs single layers through RunLayer on its default CPU back end, with tiny inputs whose results
 * were worked out by hand. Small builders turn values into tensors and records into packed chunks,
 * and a Call joins a chunk with its inputs. Tables of accepted calls go to Check, which compares
 * shape and values and then spoils the chunk's length; the last test holds calls that must yield
 * nothing. The expected numbers pin down where a layer rounds, truncates, saturates or wraps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/facecnn/layer_fixture.h"

namespace facecnn {
namespace {

using enum LayerType;

Tensor Row(const Shorts& values, float scale = 1) {
  return {1, 1, static_cast<int>(values.size()), values, scale};
}
Tensor Channels(const Shorts& values, float scale = 1) {
  return {static_cast<int>(values.size()), 1, 1, values, scale};
}
Tensor Zeros(int c, int h, int w) { return {c, h, w, Shorts(c * h * w)}; }

Bytes Pooling(PoolingMethod method, int k, int pad, int stride_w, int stride_h) {
  return Pack(PoolingRecord{{}, stride_w, stride_h, k, pad, method});
}
// The operation is a plain int so that a test can also pass a number the layer refuses, such as 3.
// Two coefficients suit two inputs; with another number of inputs, pass one for each.
Bytes Eltwise(int operation, int shift = 14, const Shorts& coefficients = {0, 0}) {
  return Pack(EltwiseRecord{EltwiseOperation{operation}, shift}, coefficients);
}
// The caller counts the weights, which must fit the record: 4 inputs · 1 output · 5 · 5 = 100.
Bytes Conv(const ConvRecord& record, int weights) {
  return Pack(record, Bytes(weights), Shorts(record.output_channels), Ints(record.output_channels));
}

struct Call {
  const char* name;
  LayerType type;
  Bytes chunk;
  std::vector<Tensor> inputs;
};

struct Example {
  Call call;
  Tensor expected;
};

// A failed ASSERT returns from Check, so the rest of that table is skipped. The output's scale is
// not compared.
void Check(const std::vector<Example>& examples) {
  for (const auto& [call, expected] : examples) {
    SCOPED_TRACE(call.name);
    const std::optional<Tensor> output = RunLayer(call.type, call.chunk, call.inputs);
    ASSERT_TRUE(output);
    EXPECT_EQ(std::tie(output->c, output->h, output->w, output->values),
              std::tie(expected.c, expected.h, expected.w, expected.values));

    // A chunk must match its record to the byte. From n bytes the copy grows to n + 1, and the
    // later resize to n - 1 drops the added byte and the last real one.
    Bytes resized = call.chunk;
    resized.push_back(0);
    EXPECT_FALSE(RunLayer(call.type, resized, call.inputs)) << "a chunk that is too long";
    resized.resize(call.chunk.size() - 1);
    EXPECT_FALSE(RunLayer(call.type, resized, call.inputs)) << "a chunk that is too short";
  }
}

// Layers differ in how they narrow a result, and the numbers tell which way. Leaky: -5 · 0.5 =
// -2.5 gives -2. Dropout: 3 · 3 / 2 = 4.5 rounds to 5, while 30000 · 3 / 2 = 45000 wraps to 45000
// - 65536 = -20536. Scale: 3 · 128 / 256 = 1.5 rounds to 2 in the first channel, but (3 · 128 +
// 2560) / 256 = 11.5 is cut to 11 in the second, and -60000 saturates in the third.
TEST(Layers, Arithmetic) {
  // In the softmax cases a step of one unit is worth log 3, so inputs 1 and 0 share the total as 3
  // : 1. That gives 768 and 256 out of 1024, or 75 and 25 when `output_one` is 100.
  Check({
      {{"rectifier", kRelu, Pack(ReluRecord{}), {Row({-5, 7})}}, Row({0, 7})},
      {{"leaky rectifier", kRelu, Pack(ReluRecord{0.5f}), {Row({-5, -32768, 7})}},
       Row({-2, -16384, 7})},
      {{"parametric rectifier",
        kPRelu,
        Pack(PReluRecord{2, 1, 65536, 15}, Shorts{16384, 8192}),
        {{2, 1, 2, {-1000, 32767, -1002, 5}}}},
       {2, 1, 2, {-500, 32767, -250, 10}}},
      {{"dropout wraps", kDropout, Pack(DropoutRecord{3, 1}), {Row({3, 30000})}}, Row({5, -20536})},
      {{"only the first channel of this scale rounds",
        kScale,
        Pack(ScaleRecord{3, 1, 0, 1, 8}, Shorts{128, 128, -512}, Ints{0, 2560, 0}),
        {Channels({3, 3, 30000})}},
       Channels({2, 11, -32768})},
      {{"batch normalization",
        kBatchNorm,
        Pack(BatchNormRecord{2, 0, 1, 1}, Shorts{-32768, 10}, Shorts{2, 3}),
        {Channels({32767, 13})}},
       Channels({32767, 5})},
      {{"product", kEltwise, Eltwise(0), {Row({300, -2}), Row({300, 4})}}, Row({24464, -8})},
      {{"weighted sum",
        kEltwise,
        Eltwise(1, 14, {8192, 8192, -16384}),
        {Row({3, 10}), Row({4, 20}), Row({0, 5})}},
       Row({4, 10})},
      {{"maximum", kEltwise, Eltwise(2), {Row({1, -2}), Row({0, -1})}}, Row({1, -1})},
      {{"inner product",
        kInnerProduct,
        Pack(InnerProductRecord{4, 2, 0, 1, 1}, Shorts{1, 1, 1, 1, -1, 0, 0, 1}, Ints{0, 10}),
        {{2, 1, 2, {1, 2, 3, 4}}}},
       Channels({5, 6})},
      {{"softmax over channels",
        kSoftmax,
        Pack(SoftmaxRecord{}),
        {{2, 1, 3, {1, 0, 30000, 0, 0, 0}, std::log(3.0f)}}},
       {2, 1, 3, {768, 512, 1024, 256, 512, 0}}},
      {{"softmax along rows",
        kSoftmax,
        Pack(SoftmaxRecord{.axis = 3, .output_one = 100}),
        {{1, 2, 2, {0, 1, 5, 5}, std::log(3.0f)}}},
       {1, 2, 2, {25, 75, 50, 50}}},
  });
}

TEST(Layers, Pooling) {
  using enum PoolingMethod;
  const Tensor nine{1, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  // Output sizes round up, so a last window may hang over the edge. For the maximum the overhang
  // reads as 0: -7, -4 and two zeros give 0. The average divides by the cells of input and padding
  // under the window: the padded corner gives 12 / 9, rounded to 1, but the overhanging column
  // gives (10 + 20) / 2 = 15. Halves round upwards, 2.5 to 3 and -2.5 to -2.
  Check({
      {{"overhanging windows see zeros",
        kPooling,
        Pooling(kMax, 2, 0, 2, 2),
        {{2, 2, 3, {-9, -8, -7, -6, -5, -4, 1, 4, 2, 3, 0, 6}}}},
       {2, 1, 2, {-5, 0, 4, 6}}},
      {{"two strides", kPooling, Pooling(kMax, 3, 1, 1, 2), {nine}}, {1, 2, 3, {5, 6, 6, 8, 9, 9}}},
      {{"a window beyond the input", kPooling, Pooling(kMax, 1, 0, 4, 1), {Row({-1, 2, 3})}},
       Row({-1, 0})},
      {{"the border counts", kPooling, Pooling(kAverage, 3, 1, 2, 2), {nine}},
       {1, 2, 2, {1, 2, 3, 3}}},
      {{"the overhang does not count",
        kPooling,
        Pooling(kAverage, 2, 0, 2, 2),
        {{1, 2, 5, {1, 2, -1, -2, 10, 3, 4, -3, -4, 20}}}},
       Row({3, -2, 15})},
  });
}

TEST(Layers, Routing) {
  // Concatenation brings its inputs to the record's scale of 2, so 1000 at scale 3 becomes 1500.
  // In the reshape with two open sides, the second becomes 2, the input's height, which leaves 4 /
  // 2 = 2 channels for the first. Tiling by 2 spreads the four channels of a position over a 2 by
  // 2 block: 1, 2 above 3, 4.
  Check({
      {{"concatenation rescales",
        kConcat,
        Pack(ConcatRecord{1, 2}),
        {Channels({1000}, 1), Channels({-32768, 32767}, 2), Channels({1000}, 3)}},
       Channels({500, -32768, 32767, 1500})},
      {{"concatenation of rows",
        kConcat,
        Pack(ConcatRecord{3}),
        {Channels({1, 2}), {2, 1, 2, {3, 4, 5, 6}}}},
       {2, 1, 3, {1, 3, 4, 2, 5, 6}}},
      {{"reshape", kReshape, Pack(ReshapeRecord{{0, -1, 1, 1}}), {{1, 2, 2, {1, 2, 3, 4}}}},
       Channels({1, 2, 3, 4})},
      {{"only the first open side is inferred",
        kReshape,
        Pack(ReshapeRecord{{1, -1, -1, 1}}),
        {{1, 2, 2, {1, 2, 3, 4}}}},
       {2, 2, 1, {1, 2, 3, 4}}},
      {{"shuffle", kShuffleChannel, Pack(ShuffleChannelRecord{2}), {Channels({0, 1, 2, 3, 4, 5})}},
       Channels({0, 3, 1, 4, 2, 5})},
      {{"tiling", kTiling, Pack(TilingRecord{2}), {{4, 1, 2, {1, 5, 2, 6, 3, 7, 4, 8}}}},
       {1, 2, 4, {1, 2, 5, 6, 3, 4, 7, 8}}},
  });
}

TEST(Layers, RefuseWhatTheyCannotCompute) {
  const Tensor cube = Zeros(4, 4, 4);
  // Arrays are as long as their records announce, for instance 65 weights for 65 inputs against
  // the cube's 64 values. The refusal then has to come from the value under test and not from the
  // chunk's length.
  const Call calls[] = {
      {"unknown operation", kEltwise, Eltwise(3), {cube, cube}},
      {"other coefficient shift", kEltwise, Eltwise(1, 13), {cube, cube}},
      {"fewer channels", kEltwise, Eltwise(0), {cube, Zeros(2, 4, 4)}},
      {"one operand", kEltwise, Eltwise(0, 14, {0}), {cube}},
      {"too few slopes", kPRelu, Pack(PReluRecord{3, 1, 1, 0}, Shorts(3)), {cube}},
      {"shift of 32", kDropout, Pack(DropoutRecord{1, 32}), {cube}},
      {"more rounded than channels",
       kScale,
       Pack(ScaleRecord{4, 5, 0, 1, 1}, Shorts(4), Ints(4)),
       {cube}},
      {"unknown method", kPooling, Pooling(PoolingMethod{5}, 2, 0, 2, 2), {cube}},
      {"no stride", kPooling, Pooling(PoolingMethod::kMax, 2, 0, 0, 2), {cube}},
      {"empty output", kPooling, Pooling(PoolingMethod::kMax, 7, 0, 2, 2), {cube}},
      {"more weights than inputs",
       kInnerProduct,
       Pack(InnerProductRecord{65, 1, 0, 1, 0}, Shorts(65), Ints(1)),
       {cube}},
      {"softmax axis", kSoftmax, Pack(SoftmaxRecord{.axis = 4}), {cube}},
      {"concatenation axis", kConcat, Pack(ConcatRecord{4}), {cube, cube}},
      {"other height", kConcat, Pack(ConcatRecord{1}), {cube, Zeros(4, 3, 4)}},
      {"other count", kReshape, Pack(ReshapeRecord{{1, -1, 3, 1}}), {cube}},
      {"uneven groups", kShuffleChannel, Pack(ShuffleChannelRecord{3}), {cube}},
      {"uneven tiles", kTiling, Pack(TilingRecord{3}), {cube}},
      {"slice beyond the input", kSlice, Pack(SliceRecord{.slices = 1}, Ints{5}), {cube}},
      {"other input channels", kConv, Conv({2, 2, 1}, 4), {cube}},
      {"kernel beyond the input", kConv, Conv({4, 1, 5, 1, 0, 2, 2}, 100), {cube}},
      {"no group",
       kConv,
       Conv({.input_channels = 4, .output_channels = 1, .kernel_size = 1, .group = 0}, 0),
       {cube}},
  };
  for (const Call& call : calls) {
    EXPECT_FALSE(RunLayer(call.type, call.chunk, call.inputs)) << call.name;
  }
}

}  // namespace
}  // namespace facecnn
