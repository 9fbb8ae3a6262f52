/*
 * Fills in a network's weights, either at random or by hand so that the output is known
 * beforehand. The hand-made ones start from neutral weights and set only the few values that carry
 * the signal, addressed by layer number, so a change to a graph's layers means going through these
 * numbers again.
 */
#include "tests/models/test_weights.h"

#include <cmath>
#include <random>

#include "models/portrait/graph.h"
#include "models/purple_fringe/graph.h"

namespace models::test {

Weights RandomWeights(const Graph& graph) {
  Weights weights(graph);
  std::minstd_rand random;
  const auto draw = [&](double variance) {
    // A uniform value between -1 and 1 has a variance of 1/3, hence the factor of 3.
    return std::uniform_real_distribution(-1.0, 1.0)(random) * std::sqrt(3 * variance);
  };
  for (const auto& [layer, role, dims, offset] : graph.constants()) {
    const Op& op = graph.layers()[layer].op;
    if (role == Role::kBias) {
      for (int channel = 0; channel < dims[0]; ++channel)
        weights.SetBias(layer, channel, draw(1e-3));
    }
    if (role != Role::kFilter) continue;

    const int taps = op.kernel * op.kernel;
    const double fan_in = taps * (op.type == OpType::kDepthwiseConv2d ? 1 : dims[1]);
    // An activation cuts off about half of a centred signal, so those layers get a larger
    // variance. The fan-in is 9 * 16 = 144 for a kernel of 3 with 16 input channels, but 9 if it
    // is depthwise.
    const double variance = (op.activation == Activation::kLinear ? 0.7 : 2) / fan_in;
    for (int i = 0; i < ElementCount(dims); ++i) {
      // Unpacks i in the order output, input, row, column. With a kernel of 3 and 4 inputs, 50 is
      // output 1, input 1, row 1, column 2.
      weights.SetFilter(layer, i / taps / dims[1], i / taps % dims[1], i % taps / op.kernel,
                        i % op.kernel, draw(variance));
    }
  }
  return weights;
}

// The redness runs through one channel of the first blocks, and from there straight to the decoder.
Weights RedIsPersonWeights(bool sinks) {
  constexpr int kDetailChannel = 256;  // the encoder's first one, after the decoder's concatenation
  constexpr int kRed = 0, kGreen = 1, kPerson = 1, kCentre = 1;
  Weights weights = NeutralPortraitWeights();
  // With the means and scale in trained_portrait.cpp, red 100 levels above green gives 64 * (100 -
  // 12.27) / 255 - 16, about 6, and 75 levels give just under 0.
  weights.SetFilter(0, 0, kRed, 0, 0, 64);
  weights.SetFilter(0, 0, kGreen, 0, 0, -64);
  weights.SetBias(0, 0, -16);
  for (const int layer : {1, 4}) weights.SetFilter(layer, 0, 0, kCentre, kCentre, 1);
  for (const int layer : {2, 3, 5, 6, 74, 80}) weights.SetFilter(layer, 0, 0, 0, 0, 1);

  // Each of these three can look one of its pixels up, which is four of the input's.
  const int row = sinks ? kCentre - 1 : kCentre;
  // Reading the row above moves the picture down. Three layers at four input pixels each make up
  // kSinking.
  weights.SetFilter(7, 0, 0, row, kCentre, 1);
  weights.SetFilter(77, 0, kDetailChannel, row, kCentre, 1);
  weights.SetFilter(79, 0, 0, row, kCentre, 1);

  weights.SetFilter(78, 0, kDetailChannel, 0, 0, 1);
  weights.SetFilter(81, kPerson, 0, 0, 0, 3.5);
  return weights;
}

Weights ConstantCorrectionWeights(float green, float blue) {
  constexpr int kLastConvolution = 16;
  Weights weights = NeutralPurpleFringeWeights();
  weights.SetBias(kLastConvolution, 0, green);
  weights.SetBias(kLastConvolution, 1, blue);
  return weights;
}

}  // namespace models::test
