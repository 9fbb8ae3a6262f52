/*
 * Builds the face network as a model file from a table of layer plans. The same table sizes the
 * neutral weights and names the layers when weights are written, so the trunk array and the table
 * must keep the same length and order. The trunk is one chain, and a split then hands its last
 * activation to both heads.
 */
#include "facecnn/model/face_graph.h"

#include <algorithm>
#include <string>

namespace facecnn {
namespace {

struct ConvPlan {
  int channels;
  int kernel_size;
  int stride;
  float output_scale;
};

// Convolution "L<suffix>" is followed by rectifier "relu<suffix>".
constexpr struct {
  const char* suffix;
  // The four strides of 2 multiply to 16, which is kCellSize.
  ConvPlan conv;
} kTrunk[] = {
    {"1", {16, 3, 2, 7.389e-4f}},   {"2", {16, 3, 2, 2.621e-3f}}, {"2_1", {16, 3, 1, 4.053e-4f}},
    {"3", {16, 3, 2, 1.199e-3f}},   {"4", {32, 3, 1, 1.427e-3f}}, {"5", {32, 3, 1, 3.686e-4f}},
    {"6", {32, 3, 2, 8.559e-4f}},   {"7", {48, 3, 1, 2.706e-3f}}, {"8", {48, 3, 1, 1.100e-2f}},
    {"8_1", {48, 3, 1, 1.802e-3f}},
};
constexpr ConvPlan kBoxHeadPlan{4 * kSubCells, 1, 1, 7.135e-3f};
constexpr ConvPlan kScoreHeadPlan{2 * kSubCells, 1, 1, 1.401e-3f};

constexpr float kInputScale = 1.0f / 4096;
constexpr float kNeutralWeightScale = 128;
constexpr float kNeutralFaceScore = -20;

// Padding of half the kernel, 1 for 3 x 3 and 0 for 1 x 1, keeps the plane's size at stride 1. The
// first trunk layer, with 1 input and 16 output channels, gets 16 · 9 = 144 weights.
ConvParams ZeroConv(int input_channels, const ConvPlan& plan) {
  const ConvRecord record{.input_channels = input_channels,
                          .output_channels = plan.channels,
                          .kernel_size = plan.kernel_size,
                          .pad_size = plan.kernel_size / 2,
                          .stride_w = plan.stride,
                          .stride_h = plan.stride,
                          .output_scale = plan.output_scale};
  return {record, std::vector<int8_t>(plan.channels * record.taps()),
          std::vector<int16_t>(plan.channels),
          std::vector<float>(plan.channels, kNeutralWeightScale)};
}

}  // namespace

FaceWeights NeutralFaceWeights() {
  FaceWeights weights{};
  int channels = 1;
  for (size_t i = 0; i < weights.trunk.size(); ++i) {
    weights.trunk[i] = ZeroConv(channels, kTrunk[i].conv);
    channels = kTrunk[i].conv.channels;
  }
  weights.box_head = ZeroConv(channels, kBoxHeadPlan);
  weights.score_head = ZeroConv(channels, kScoreHeadPlan);
  // Only the face group, the first 64 channels, is lowered; background stays at 0. The bias is in
  // output units: -20 / 1.401e-3 truncates to -14275, which fits 16 bits.
  std::fill_n(weights.score_head.bias.begin(), kSubCells,
              static_cast<int16_t>(kNeutralFaceScore / kScoreHeadPlan.output_scale));
  return weights;
}

Bytes WriteFaceModel(const FaceWeights& weights) {
  ModelWriter model(320, 240, 1);
  int last = model.Add(LayerType::kInput, "input", {}, Pack(InputRecord{kInputScale}));
  for (size_t i = 0; i < weights.trunk.size(); ++i) {
    const ConvParams& conv = weights.trunk[i];
    const std::string suffix = kTrunk[i].suffix;
    last = model.Add(LayerType::kConv, "L" + suffix, {{last}}, Pack(conv));
    // The rectifier has no scale of its own in the weights and takes that of its convolution.
    last = model.Add(LayerType::kRelu, "relu" + suffix, {{last}},
                     Pack(ReluRecord{.output_scale = conv.record.output_scale}));
  }
  const int split = model.Add(LayerType::kSplit, "L8_1_relu8_1_0_split", {{last}},
                              Pack(SplitRecord{weights.trunk.back().record.output_scale}), 2);
  model.Add(LayerType::kConv, kBoxHead, {{split, 0}}, Pack(weights.box_head));
  model.Add(LayerType::kConv, kScoreHead, {{split, 1}}, Pack(weights.score_head));
  return model.Finish();
}

}  // namespace facecnn
