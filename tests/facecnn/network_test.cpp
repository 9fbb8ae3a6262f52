/*
 * Tests whole networks, from the bytes of a model to the values of named outputs. Models come from
 * WriteFaceModel, from the embedded data or from ModelWriter, and pass through LoadModel,
 * CreateBlobs and Forward in that order before an output is read. One group of tests compares
 * results with a scalar pass or with numbers worked out by hand, another checks sizes and memory
 * limits, and a third feeds in truncated or altered models. Evaluate bundles the whole path for
 * one-channel images, so that a failure at some step shows as an empty result.
 */
#include "facecnn/net/network.h"

#include <gmock/gmock.h>
#include <sanitizer/asan_interface.h>

#include <set>

#include "facecnn/face_detector.h"
#include "facecnn/image/image.h"
#include "facecnn/model/face_graph.h"
#include "tests/facecnn/layer_fixture.h"

namespace facecnn {
namespace {

using enum LayerType;
using ::testing::ElementsAre;

// Mean 0 and rate 1 let the pixels of a one-channel image through unchanged.
constexpr float kZero[] = {0};
constexpr float kOne[] = {1};

bool Loads(std::span<const uint8_t> model) {
  return CFixedCNNFaceCls().LoadModel(model, Backend::kCpu);
}

// Works on its own copy, so faults do not add up from call to call. Four bytes must remain from
// `offset` on, since at() checks just the first of them.
Bytes WithWord(Bytes model, size_t offset, int32_t value) {
  std::memcpy(&model.at(offset), &value, sizeof(value));
  return model;
}

// The output called "out" for a one-channel image; empty if any step fails.
std::vector<float> Evaluate(const Bytes& model, const Bytes& pixels, int width) {
  CFixedCNNFaceCls net;
  // The result of loading is dropped, so a refused model has to show as a null context below.
  net.LoadModel(model, Backend::kCpu);
  // The height follows from the number of pixels, which should be a multiple of `width`.
  const auto context = net.CreateBlobs(width, pixels.size() / width, 1);
  if (!context || !net.Forward(*context, {pixels, kZero, kOne})) return {};
  return net.GetOutputByName(*context, "out");
}

std::vector<float> RealValues(const Tensor& tensor, const ConvParams& producer) {
  std::vector<float> values;
  for (const int16_t unit : tensor.values) values.push_back(producer.record.output_scale * unit);
  return values;
}

TEST(FaceNetwork, EqualsAScalarForwardPass) {
  std::mt19937 random(3);
  // The neutral weights supply the layers' records; the parameters are then drawn afresh for the
  // same shapes.
  FaceWeights weights = NeutralFaceWeights();
  for (ConvParams& conv : weights.trunk) conv = RandomConv(conv.record, random);
  weights.box_head = RandomConv(weights.box_head.record, random);
  weights.score_head = RandomConv(weights.score_head.record, random);
  const Bytes pixels = RandomValues<uint8_t>(96 * 80, 0, 255, random);

  Tensor trunk{1, 80, 96, {}};
  // Stands in for the input layer, which gets kPixelMean and kPixelRate below and must arrive at
  // the same units. The range is -128 · 128 = -16384 to 127 · 128 = 16256, so 16 bits hold it.
  for (const uint8_t pixel : pixels) trunk.values.push_back((pixel - 128) * 128);
  for (const ConvParams& conv : weights.trunk) {
    trunk = ScalarConv(conv, trunk);
    // The network has a rectifier after each trunk convolution, but none after the heads.
    for (int16_t& value : trunk.values) value = std::max<int16_t>(value, 0);
  }
  // Were the trunk all zeros, the heads would yield their biases alone and the comparison would
  // prove little.
  ASSERT_GT(std::set(trunk.values.begin(), trunk.values.end()).size(), 300) << "the signal died";

  CFixedCNNFaceCls net;
  ASSERT_TRUE(net.LoadModel(WriteFaceModel(weights), Backend::kCpu));
  const auto context = net.CreateBlobs(96, 80, 1);
  ASSERT_TRUE(context && net.Forward(*context, {pixels, {&kPixelMean, 1}, {&kPixelRate, 1}}));
  EXPECT_EQ(net.GetOutputByName(*context, "bb-output"),
            RealValues(ScalarConv(weights.box_head, trunk), weights.box_head));
  EXPECT_EQ(net.GetOutputByIndex(*context, 23),
            RealValues(ScalarConv(weights.score_head, trunk), weights.score_head));
}

TEST(FaceNetwork, TheEmbeddedModelHasTheAgreedShape) {
  EXPECT_EQ(EmbeddedFaceModel().size(), 136748);
  CFixedCNNFaceCls net;
  ASSERT_TRUE(net.LoadModel(EmbeddedFaceModel(), Backend::kCpu));
  EXPECT_TRUE(net.CheckInputSize(320, 240, 1));
  EXPECT_FALSE(net.CheckInputSize(240, 320, 1));

  const auto context = net.CreateBlobs(320, 240, 1);
  ASSERT_TRUE(context);
  // Dimensions run batch, channels, height, width, and the trunk shrinks both sides by 16: 240 /
  // 16 = 15 and 320 / 16 = 20.
  EXPECT_THAT(net.GetOutputShapeByName(*context, "pixel-conv").value().dimensions(),
              ElementsAre(1, 128, 15, 20));
  EXPECT_THAT(net.GetOutputShapeByName(*context, "bb-output").value().dimensions(),
              ElementsAre(1, 256, 15, 20));
  // Names must match exactly; the trailing space is enough to miss.
  EXPECT_FALSE(net.GetOutputShapeByName(*context, "pixel-conv "));
  EXPECT_TRUE(net.GetOutputByIndex(*context, 24).empty());

  // Counts distinct addresses, because outputs that are not needed at the same time share memory.
  // More than five would mean lost sharing; fewer, that two outputs now overlap in a new way.
  std::set<const int16_t*> buffers;
  for (int i = 0; i < 24; ++i) buffers.insert(context->blob(i).cpu_data);
  EXPECT_EQ(buffers.size(), 5) << "two for the chain, and one each for the split and the heads";
}

TEST(FaceNetwork, BlobsServeOnlySizesThatFit) {
  CFixedCNNFaceCls net;
  ASSERT_TRUE(net.LoadModel(EmbeddedFaceModel(), Backend::kCpu));
  EXPECT_FALSE(net.CreateBlobs(0, 32, 1));
  EXPECT_FALSE(net.CreateBlobs(32, 32, 3));
  // 2^40 pixels, a product that 32-bit arithmetic cannot hold.
  EXPECT_FALSE(net.CreateBlobs(1 << 20, 1 << 20, 1));

  const auto context = net.CreateBlobs(32, 32, 1);
  const auto forward = [&](int pixels) {
    return net.Forward(*context, {Bytes(pixels), kZero, kOne});
  };
  EXPECT_FALSE(forward(32 * 31));
  // A context can shrink but not outgrow the 32 · 32 = 1024 pixels it was made for, and 48 · 32 is
  // 1536. The refused reshape must not leave the new size behind either, hence the failing Forward
  // after it.
  EXPECT_FALSE(net.ReshapeBlobs(*context, 48, 32, 1));
  EXPECT_FALSE(forward(48 * 32));
  EXPECT_TRUE(net.ReshapeBlobs(*context, 16, 32, 1));
  EXPECT_TRUE(forward(16 * 32));
}

// A few kilobytes of model could otherwise ask for gigabytes, which the host's memory need not
// refuse before the pages are touched.
TEST(FaceNetwork, BlobsStayWithinTheMemoryOfAPhone) {
  const auto conv = [](const ConvRecord& record) {
    const int outputs = record.output_channels;
    return Pack(ConvParams{record, std::vector<int8_t>(outputs * record.taps()), Shorts(outputs),
                           std::vector<float>(outputs, 1)});
  };
  const auto model = [](const std::vector<std::pair<LayerType, Bytes>>& readers_of_input) {
    ModelWriter writer(1, 1, 1);
    writer.Add(kInput, "", {}, Pack(InputRecord{1}));
    for (const auto& [type, chunk] : readers_of_input) writer.Add(type, "", {{0}}, chunk);
    return writer.Finish();
  };
  // Each convolution makes 2^14 channels: 8 · 8 positions give 2^20 elements, 64 · 64 give 2^26.
  const Bytes wide_activations =
      model({{kConv, conv({1, 1 << 14, 1})}, {kConv, conv({1, 1 << 14, 1})}});
  // A window holds 255 · 255 values, about 2^16. At stride 3 a side of 300 has (300 - 255) / 3 + 1
  // = 16 positions, so 2^8 windows and 2^24 bytes; a side of 2048 has 598, which makes about 2^34.
  const Bytes deep_windows = model({{kConv, conv({1, 1, 255, 1, 0, 3, 3})}});
  // Padding of 255 on both sides turns 1000 by 1 into 1510 by 511, about 2^20 elements, and 100000
  // by 1 into about 2^26.
  const Bytes far_reaching_windows =
      model({{kPooling, Pack(PoolingRecord{{}, 255, 255, 255, 255, PoolingMethod::kMax})}});
  const struct {
    const char* name;
    const Bytes& model;
    Size input;
    bool fits;
  } cases[] = {
      {"two outputs of 2^20 elements", wide_activations, {8, 8}, true},
      {"two outputs of 2^26 elements", wide_activations, {64, 64}, false},
      {"an im2col matrix of 2^24 bytes", deep_windows, {300, 300}, true},
      {"an im2col matrix of 2^34 bytes", deep_windows, {2048, 2048}, false},
      {"a padded plane of 2^20 elements", far_reaching_windows, {1000, 1}, true},
      {"a padded plane of 2^26 elements", far_reaching_windows, {100000, 1}, false},
  };
  for (const auto& [name, bytes, input, fits] : cases) {
    CFixedCNNFaceCls net;
    // Loading succeeds in all these cases; the limit applies once CreateBlobs knows the input's
    // size.
    ASSERT_TRUE(net.LoadModel(bytes, Backend::kCpu)) << name;
    EXPECT_EQ(net.CreateBlobs(input.width, input.height, 1) != nullptr, fits) << name;
  }
}

TEST(ModelLoading, EveryTruncationFails) {
  Bytes model = WriteFaceModel(NeutralFaceWeights());
  for (size_t size = model.size(); size-- > 0;) {
    // Going down from the end, each pass poisons one more byte, so a read past the shortened model
    // is reported even though the vector still owns the memory. The direction matters:
    // AddressSanitizer can mark the tail of an eight-byte granule as off limits, but not a single
    // byte in its middle.
    ASAN_POISON_MEMORY_REGION(&model[size], 1);
    ASSERT_FALSE(Loads({model.data(), size})) << size;
  }
  // The marks stick to the addresses, so they are lifted before the vector is released.
  ASAN_UNPOISON_MEMORY_REGION(model.data(), model.size());
}

TEST(ModelLoading, RefusesBrokenStructure) {
  const Bytes model = WriteFaceModel(NeutralFaceWeights());
  // Offset of the i-th layer record. layer(24) lies just past records 0 to 23, where the first
  // section begins.
  const auto layer = [](int i) { return sizeof(ModelHeader) + i * sizeof(LayerRecord); };
  const struct {
    const char* name;
    size_t offset;
    int32_t value;
  } faults[] = {
      {"no layers", offsetof(ModelHeader, layer_count), 0},
      {"a type without a class", layer(2), 5},
      {"a second input layer", layer(21), 0},
      {"no bottom", layer(2) + offsetof(LayerRecord, bottom_count), 0},
      {"its own bottom", layer(2) + offsetof(LayerRecord, bottom_layers), 2},
      {"an output that is not there", layer(23) + offsetof(LayerRecord, bottom_outputs), 2},
      {"a short section", layer(24), 108759},
      {"a chunk out of order", layer(24) + 4, 1},
  };
  for (const auto& [name, offset, value] : faults) {
    EXPECT_FALSE(Loads(WithWord(model, offset, value))) << name;
  }

  Bytes endless_name = model;
  // Leaves no terminator within the 128 bytes of the name.
  std::fill_n(&endless_name[layer(1) + offsetof(LayerRecord, name)], 128, 'x');
  EXPECT_FALSE(Loads(endless_name));

  Bytes older = model;
  older[2] = '2';
  // Capturing has to start before the load that prints the message.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Loads(older));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CNN fixed model version error, input: 0.2, needed: 0.3\n");
}

// Chains small layers so that each accepts the shape before it. The 8 by 8 image gets 4 channels,
// is sliced into 1 and 3, joined again in swapped order, tiled to one plane of 16 by 16 and pooled
// to 8 by 8, which supplies the 64 inputs of the inner product. Its two outputs have equal weights
// and biases, so the softmax must split evenly.
Bytes ModelOfEveryLayerType() {
  std::mt19937 random(4);
  ModelWriter model(8, 8, 1);
  int last = model.Add(kInput, "", {}, Pack(InputRecord{1}));
  const auto chain = [&](LayerType type, const Bytes& chunk, int tops = 1) {
    last = model.Add(type, "", {{last}}, chunk, tops);
  };
  chain(kConv, Pack(RandomConv({1, 4, 3, 1, 1}, random)));
  chain(kRelu, Pack(ReluRecord{0.5f}));
  chain(kPRelu, Pack(PReluRecord{4, 1, 2, 1}, Shorts(4, 1)));
  chain(kScale, Pack(ScaleRecord{4, 4, 0, 1, 1}, Shorts(4, 2), Ints(4, 1)));
  chain(kBatchNorm, Pack(BatchNormRecord{4, 0, 1, 1}, Shorts(4, 1), Shorts(4, 2)));
  chain(kDropout, Pack(DropoutRecord{2, 1}));
  chain(kShuffleChannel, Pack(ShuffleChannelRecord{2}));
  chain(kSlice, Pack(SliceRecord{.slices = 2}, Ints{1, 3}), 2);
  last = model.Add(kConcat, "", {{last, 1}, {last, 0}}, Pack(ConcatRecord{}));
  chain(kSplit, Pack(SplitRecord{}), 2);
  last = model.Add(kEltwise, "", {{last, 0}, {last, 1}},
                   Pack(EltwiseRecord{EltwiseOperation::kWeightedSum, 14}, Shorts(2, 8192)));
  chain(kReshape, Pack(ReshapeRecord{{0, 0, -1, 8}}));
  chain(kTiling, Pack(TilingRecord{2}));
  chain(kPooling, Pack(PoolingRecord{{}, 2, 2, 2, 0, PoolingMethod::kMax}));
  chain(kInnerProduct, Pack(InnerProductRecord{64, 2, 0, 1, 8}, Shorts(128, 1), Ints(2)));
  model.Add(kSoftmax, "out", {{last}}, Pack(SoftmaxRecord{}));
  return model.Finish();
}

// The sanitizers have the last word here.
TEST(ModelLoading, NoWordOfAModelLeadsOutOfBounds) {
  const Bytes model = ModelOfEveryLayerType();
  const Bytes pixels(64, 200);
  // The untouched model must run to its end, or the altered ones might stop early and exercise
  // little.
  ASSERT_THAT(Evaluate(model, pixels, 8), ElementsAre(512, 512));
  for (size_t offset = offsetof(ModelHeader, width); offset < model.size(); offset += 4) {
    if (model == WithWord(model, offset, -1)) continue;  // links that are not in use
    for (const int32_t value : {INT32_MIN, -1, 0, 1, 2, 3, 4, 129, 1 << 16, INT32_MAX}) {
      // The result does not matter: a refusal and odd numbers are both fine, as long as no
      // sanitizer reports.
      Evaluate(WithWord(model, offset, value), pixels, 8);
    }
  }
}

// The reshape makes two channels, 1 to 4 and 5, 6, 7, 127, and the readers take the slice's second
// output. They should see a maximum of 127, a sum of 5 + 6 + 7 = 18 and a first value of 5. A
// reader that lost the offset would give 4, 6 and 1 instead.
TEST(Network, ASlicedInputKeepsItsOffset) {
  const struct {
    LayerType type;
    Bytes chunk;
    float expected;
  } readers[] = {
      {kPooling, Pack(PoolingRecord{{}, 2, 2, 2, 0, PoolingMethod::kMax}), 127},
      {kInnerProduct, Pack(InnerProductRecord{4, 1, 0, 1, 0}, Shorts{1, 1, 1, 0}, Ints{0}), 18},
      {kConv, Pack(ConvParams{{1, 1, 2}, {1, 0, 0, 0}, {0}, {1}}), 5},
  };
  for (const auto& [type, chunk, expected] : readers) {
    ModelWriter model(4, 2, 1);
    model.Add(kInput, "", {}, Pack(InputRecord{1}));
    model.Add(kReshape, "", {{0}}, Pack(ReshapeRecord{{1, 2, 2, 2}}));
    model.Add(kSlice, "", {{1}}, Pack(SliceRecord{.slices = 2}, Ints{1, 1}), 2);
    model.Add(type, "out", {{2, 1}}, chunk);
    EXPECT_THAT(Evaluate(model.Finish(), {1, 2, 3, 4, 5, 6, 7, 127}, 4), ElementsAre(expected));
  }
}

TEST(Network, TheInputRoundsHalfAwayFromZeroAndWraps) {
  ModelWriter model(3, 1, 2);
  model.Add(kInput, "out", {}, Pack(InputRecord{0.5f}));
  CFixedCNNFaceCls net;
  ASSERT_TRUE(net.LoadModel(model.Finish(), Backend::kCpu));
  const auto context = net.CreateBlobs(3, 1, 2);
  const float means[] = {10, 0};
  const float rates[] = {0.25f, 128};
  ASSERT_TRUE(net.Forward(*context, {Bytes{5, 10, 15, 0, 1, 128}, means, rates}));
  // A unit is 0.5. In the first channel (5 - 10) · 0.25 = -1.25 is -2.5 units, which rounds to -3
  // and reads back as -1.5. In the second, 128 · 128 = 16384 is 32768 units, one more than 16 bits
  // hold, so it wraps to -32768 and reads back as -16384.
  EXPECT_THAT(net.GetOutputByName(*context, "out"), ElementsAre(-1.5f, 0, 1.5f, 0, 128, -16384));
}

// Nothing in this test calls InitFixedCNNOpenCL first, so loading for that back end has to fail.
TEST(Network, OpenCLMustBeSetUpBeforeLoading) {
  EXPECT_FALSE(CFixedCNNFaceCls().LoadModel(EmbeddedFaceModel(), Backend::kOpenCL));
}

}  // namespace
}  // namespace facecnn
