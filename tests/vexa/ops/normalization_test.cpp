/*
 * Compares the normalizing operators with formulas evaluated element by element in double
 * precision. GroupMean averages a term over the channels that belong together, and ByGroup calls
 * it twice, for the mean and then the variance, before handing both to a rule. The operators
 * differ in the size of the group and in where the epsilon goes, so most expectations are a group
 * size and a one-line rule. Operators that measure lengths are checked partly on small
 * hand-computed rows, and a last test covers refused parameters.
 */
#include <cmath>

#include "tests/vexa/ops/plain_loops.h"

namespace vexa::test {
namespace {

// The constants below and several literals depend on these sizes: six channels, and 6 * 3 * 5 = 90
// elements in a batch entry.
const Shape kShape = {2, 6, 3, 5};
const TestTensor kImages = RandomFloats(kShape, 1, -2, 4);
const TestTensor kScale = RandomFloats({6}, 2), kOffset = RandomFloats({6}, 3);
const Indexed x(kImages), scale(kScale), offset(kOffset);
// The format has to be stated for MVNorm, which the last test expects to be refused without it.
const OpOptions kOnThreeThreads = {.input_format = DataFormat::NCHW, .threads = 3};

// The mean of term(value) over the group of `channels` images to which an element belongs.
double GroupMean(const Shape& i, index_t channels, const std::function<double(double)>& term) {
  // i[1] / channels * channels is the first channel of the group: with groups of three, channel 4
  // belongs to the group that starts at 3 and covers 3 to 5. The group size must divide 6, or the
  // last group would run past the channels and fail the check in Indexed. Row and column of i are
  // not used.
  const std::vector<Shape> members = IndicesOf({channels, kShape[2], kShape[3]});
  double sum = 0;
  for (const Shape& k : members)
    sum += term(x(i[0], i[1] / channels * channels + k[0], k[1], k[2]));
  return sum / members.size();
}

// rule(index, deviation from the group's mean, the group's variance) for every element.
TestTensor ByGroup(index_t channels,
                   const std::function<double(const Shape&, double, double)>& rule) {
  // The variance is the mean of the squared deviations, divided by the full count and not by one
  // less. Both passes are repeated for each element, which is slow but keeps the rule simple.
  return Tabulate(kShape, [&](const Shape& i) {
    const double mean = GroupMean(i, channels, std::identity());
    return rule(i, x(i) - mean,
                GroupMean(i, channels, [&](double v) { return (v - mean) * (v - mean); }));
  });
}

TEST(Normalization, StandardizesGroupsOfImages) {
  // Channel 0 has no variance, so its divisor is the epsilon alone: sqrt(1e-4) = 0.01.
  const TestTensor variances = Floats({6}, {0, 1, 2, 3, 4, 5});
  const Arg relu = {"activation", "RELU"}, epsilon = {"epsilon", 0.25f};
  // Rows that pass no epsilon expect 1e-4. MVNorm adds it to the deviation, while InstanceNorm and
  // GroupNorm add it to the variance under the root. A group_num of 2 means groups of 6 / 2 = 3
  // channels.
  ExpectOutputs(
      {
          {"BatchNorm",
           {kImages, kScale, kOffset},
           {relu},
           Tabulate(kShape,
                    [](auto i) { return std::max(0.0, scale(i[1]) * x(i) + offset(i[1])); })},
          {"BatchNorm",
           {kImages, kScale, kOffset, kScale, variances},
           {},
           Tabulate(kShape,
                    [](auto i) {
                      // kScale is passed a second time as the mean, hence scale(i[1]) both as the
                      // factor and as the value subtracted.
                      return scale(i[1]) * (x(i) - scale(i[1])) / std::sqrt(i[1] + 1e-4) +
                             offset(i[1]);
                    })},
          {"InstanceNorm",
           {kImages},
           {epsilon},
           ByGroup(1, [](auto, double d, double v) { return d / std::sqrt(v + 0.25); })},
          {"InstanceNorm",
           {kImages, kScale, kOffset},
           {{"affine", true}, relu},
           ByGroup(1,
                   [](auto i, double d, double v) {
                     return std::max(0.0, scale(i[1]) * d / std::sqrt(v + 1e-4) + offset(i[1]));
                   })},
          {"GroupNorm",
           {kImages},
           {{"group_num", 2}, epsilon},
           ByGroup(3, [](auto, double d, double v) { return d / std::sqrt(v + 0.25); })},
          {"MVNorm",
           {kImages},
           {epsilon},
           ByGroup(1, [](auto, double d, double v) { return d / (std::sqrt(v) + 0.25); })},
          {"MVNorm",
           {kImages},
           {{"across_channels", true}, {"normalize_variance", false}},
           ByGroup(6, [](auto, double d, double) { return d; })},
          {"SqrDiffMean",
           {kImages, Counting({2, 6, 1, 1})},
           {},
           Tabulate({2, 6, 1, 1},
                    [](auto i) {
                      // i[0] * 6 + i[1] is the element that Counting puts at this place of the
                      // second input, for instance 8 for channel 2 of entry 1. Each plane is
                      // measured against its own number.
                      return GroupMean(
                          i, 1, [&](double v) { return std::pow(v - (i[0] * 6 + i[1]), 2); });
                    })},
      },
      kOnThreeThreads);
}

TEST(Normalization, MeasuresAndDividesByLengths) {
  // PNorm folds each row into two pairs: 3 and -4 give 5 for the default p, 7 for p = 1 and 2 for
  // p = 0, which counts the elements that are not zero. The 1e-7 is expected to count as zero
  // there.
  const TestTensor rows = Floats({2, 4}, {3, -4, 0, 1e-7f, 0, 0, -5, 12});
  // The pair 3, -4 has a root mean square of sqrt(25 / 2) = 5 / root, so reaching the target of 5
  // multiplies it by root. The logarithm is taken of the value before scaling and follows its
  // block, which makes six columns of four.
  const float root = std::sqrt(2.0f);
  ExpectOutputs(
      {
          {"LpNorm", {Floats({2, 2}, {3, -4, 0, 0})}, {}, Floats({2, 2}, {0.6, -0.8, 0, 0})},
          {"LpNorm",
           {kImages},
           {{"p", 1}, {"axis", 1}},
           Tabulate(kShape,
                    [](auto i) {
                      // The mean times the 90 elements of a batch entry is the sum of absolute
                      // values, so axis 1 here covers channels, rows and columns together.
                      return x(i) / (90 * GroupMean(i, 6, [](double v) { return std::abs(v); }));
                    })},
          {"LocalResponseNorm",
           {kImages},
           {{"depth_radius", 2}, {"alpha", 0.3f}, {"bias", 2.0f}},
           Tabulate(kShape,
                    [](auto i) {
                      double sum = 0;
                      for (int c = 0; c < 6; ++c) {
                        // The window is cut off at the ends instead of wrapping: channel 0 sums
                        // channels 0 to 2 and channel 5 sums 3 to 5.
                        if (std::abs(c - i[1]) <= 2) sum += std::pow(x(i[0], c, i[2], i[3]), 2);
                      }
                      return x(i) / std::sqrt(2 + 0.3 * sum);
                    })},
          {"PNorm", {rows}, {{"output_dim", 2}}, Floats({2, 2}, {5, 0, 0, 13})},
          {"PNorm", {rows}, {{"output_dim", 2}, {"p", 1}}, Floats({2, 2}, {7, 0, 0, 17})},
          {"PNorm", {rows}, {{"output_dim", 2}, {"p", 0}}, Floats({2, 2}, {2, 0, 0, 2})},
          {"TargetRMSNorm",
           {Floats({1, 4}, {3, -4, 0, 0})},
           {{"block_dim", 2}, {"add_log_stddev", 1}, {"target_rms", 5.0f}},
           Floats({1, 6}, {3 * root, -4 * root, std::log(5 / root), 0, 0, std::log(5e-3f)})},
          {"TargetRMSNorm",
           {Counting({11})},
           {},
           Tabulate({11}, [](auto i) { return i[0] / std::sqrt(385.0 / 11); })},
      },
      kOnThreeThreads);
}

TEST(Normalization, RefusesParametersThatDoNotSuitTheInput) {
  // One value short of the six channels.
  const TestTensor too_few = Counting({5});
  ExpectRefused({
      {"input must be 4-dimensional. 3", "BatchNorm", {Counting({6, 3, 5}), kScale, kOffset}},
      {"offset has too few", "BatchNorm", {kImages, kScale, too_few}},
      {"var has too few", "BatchNorm", {kImages, kScale, kOffset, kScale, too_few}},
      {"scale has too few", "InstanceNorm", {kImages, too_few, kOffset}, {{"affine", true}}},
      {"group_num_ invalid.64", "GroupNorm", {kImages}, {{"group_num", 4}}},
      {"group_num_ invalid.60", "GroupNorm", {kImages}, {{"group_num", 0}}},
      {"only suport NCHW", "MVNorm", {kImages}},
      {"N and C should be the same", "SqrDiffMean", {kImages, Counting({2, 6, 0, 1})}},
      {"current p is: 3", "LpNorm", {kImages}, {{"p", 3}}},
      {"must be small than", "LpNorm", {kImages}, {{"axis", -5}}},
      {"multiple of output dim", "PNorm", {kImages}, {{"output_dim", 5}}},
      {"must divide", "TargetRMSNorm", {kImages}, {{"block_dim", -5}}},
  });
}

}  // namespace
}  // namespace vexa::test
