#include "tests/facecnn/marker_model.h"

#include <algorithm>

namespace facecnn {
namespace {

// The trunk measures coverage: how much of a pixel's neighbourhood is marker.
constexpr float kFullCoverage = 1024;  // in activation units
constexpr int kOne = 16;               // the weight that passes a value on unchanged

struct Step {
  int dx, dy;
};
constexpr Step kHere{0, 0};
constexpr Step kSides[] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};  // in the order of a box's corners

// The channels of the last three layers: a cell's own coverage, and towards each side the sum over
// the next three cells and the coverage of the third.
constexpr int kOwn = 0;
constexpr int Sum(int side) { return 1 + side; }
constexpr int Third(int side) { return 5 + side; }

void Connect(ConvParams& conv, int from, int to, int weight = kOne, Step step = kHere) {
  const int k = conv.record.kernel_size;
  const int row = (to * conv.record.input_channels + from) * k + k / 2 + step.dy;
  conv.weights[row * k + k / 2 + step.dx] = static_cast<int8_t>(weight);
}

// The binomial filter, whose weights add up to kOne.
void Smooth(ConvParams& conv, int from, int sign) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      Connect(conv, from, kOwn, sign * (2 - dx * dx) * (2 - dy * dy), {dx, dy});
    }
  }
}

// Two rectified ramps, whose difference rises from 0 to full coverage between the two levels.
void Threshold(ConvParams& ramps, ConvParams& difference) {
  constexpr int kLevels[] = {200, 232};
  constexpr int kUnitsPerLevel = 128;
  for (int i = 0; i < 2; ++i) {
    Connect(ramps, 0, i);
    ramps.bias[i] = (128 - kLevels[i]) * kUnitsPerLevel;
    Smooth(difference, i, i == 0 ? 1 : -1);
  }
  difference.weight_scale[kOwn] *= (kLevels[1] - kLevels[0]) * kUnitsPerLevel / kFullCoverage;
}

void LookOneCellFurther(ConvParams& conv, bool first) {
  Connect(conv, kOwn, kOwn);
  for (int side = 0; side < 4; ++side) {
    Connect(conv, kOwn, Sum(side), kOne, kSides[side]);
    Connect(conv, Sum(side), Sum(side), kOne, kSides[side]);
    Connect(conv, first ? kOwn : Third(side), Third(side), kOne, kSides[side]);
  }
}

// Makes a head's channel `gain`·coverage + `offset`, in real values.
void Calibrate(ConvParams& head, int channel, float gain, float offset) {
  head.weight_scale[channel] = 2 * kOne * kFullCoverage * head.record.output_scale / gain;
  head.bias[channel] = static_cast<int16_t>(offset / head.record.output_scale);
}

}  // namespace

FaceWeights MarkerWeights(float forehead) {
  FaceWeights weights = NeutralFaceWeights();
  auto& trunk = weights.trunk;
  for (ConvParams& conv : trunk) std::ranges::fill(conv.weight_scale, kOne);
  Threshold(trunk[0], trunk[1]);
  for (int i = 2; i < 7; ++i) {
    trunk[i].record.stride_w == 2 ? Smooth(trunk[i], kOwn, 1) : Connect(trunk[i], kOwn, kOwn);
  }
  for (int i = 7; i < 10; ++i) LookOneCellFurther(trunk[i], i == 7);

  // Only each cell's first sub-cell answers; its centre lies one pixel off the cell's. It scores if
  // it is covered and sees the marker end on all sides.
  Connect(weights.score_head, kOwn, 0, 2 * kOne);
  Calibrate(weights.score_head, 0, 4, -3);
  for (int side = 0; side < 4; ++side) {
    Connect(weights.score_head, Third(side), 0, -2 * kOne);
    const int sign = kSides[side].dx + kSides[side].dy;
    Connect(weights.box_head, Sum(side), side * kSubCells, 2 * sign * kOne);
    Connect(weights.box_head, kOwn, side * kSubCells, sign * kOne);
    Calibrate(weights.box_head, side * kSubCells, kCellSize, kSides[side].dy < 0 ? -forehead : 0);
  }
  return weights;
}

std::span<const uint8_t> MarkerModel() {
  static const Bytes model = WriteFaceModel(MarkerWeights(0));
  return model;
}

}  // namespace facecnn
