/*
 * Checks how default boxes are laid out over a feature map and how box offsets and scores are
 * turned into a list of detections. The expected values are worked out by hand from a few boxes.
 * Priors joins the two halves of the tests: it builds the tensor expected from "PriorBox" and the
 * one fed to "DetectionOutput". Refused inputs come last.
 */
#include <cmath>

#include "tests/vexa/ops/plain_loops.h"

namespace vexa::test {
namespace {

using Values = std::vector<float>;

// The layout that "PriorBox" writes.
TestTensor Priors(Values corners) {
  // The size is taken before the loop appends to the same vector. The variances fill the second
  // row, 0.1 for the first two of each four values and 0.2 for the others.
  const index_t size = std::ssize(corners);
  for (index_t i = 0; i < size; ++i) corners.push_back(i % 4 < 2 ? 0.1f : 0.2f);
  return Floats({1, 2, size}, corners);
}

const Arg kVariance = {"variance", Values{0.1f, 0.1f, 0.2f, 0.2f}};

TEST(PriorBox, ListsTheBoxesOfEachCell) {
  const TestTensor image = Counting({1, 1, 10, 40});
  const Arg min_size = {"min_size", Values{4}};
  // The square comes once, however often the ratio 1 is listed.
  for (const Values& ratios : {Values{1, 4}, {4}, {1, 4, 1}}) {
    // The single cell is centred at (20, 5) in an image 40 wide and 10 high. Size 4 spans 18 to 22
    // across, so 0.45 to 0.55. The second square has side sqrt(4 * 16) = 8, and ratio 4 makes a
    // box 8 wide and 2 high.
    ExpectOutputs({{"PriorBox",
                    {Counting({1, 1, 1, 1}), image},
                    {min_size, {"max_size", Values{16}}, {"aspect_ratio", ratios}, kVariance},
                    Priors({0.45, 0.3, 0.55, 0.7, 0.4, 0.1, 0.6, 0.9, 0.4, 0.4, 0.6, 0.6})}});
  }
  // With offset 0 the centres lie at 0 and 8 across and 0 and 9 down. The first box would start at
  // -2 / 40 = -0.05 and the lower ones end at 11 / 10 = 1.1; clipping gives 0 and 1.
  ExpectOutputs(
      {{"PriorBox",
        {Counting({1, 1, 2, 2}), image},
        {min_size, kVariance, {"step_w", 8.0f}, {"step_h", 9.0f}, {"offset", 0.0f}, {"clip", true}},
        Priors({0, 0, 0.05, 0.2, 0.15, 0, 0.25, 0.2, 0, 0.7, 0.05, 1, 0.15, 0.7, 0.25, 1})}});
}

TEST(DetectionOutput, DecodesEachPrior) {
  // The prior is 0.2 by 0.4 around (0.2, 0.3). The centre moves to 0.2 + 1 * 0.1 * 0.2 = 0.22 and
  // 0.3 - 2 * 0.1 * 0.4 = 0.22, and the width grows by exp(0.2 * 5 * log 2) = 2 to 0.4. Class 0
  // gives no row, though it scores 0.9.
  const TestTensor offsets = Floats({1, 4}, {1, -2, 5 * std::log(2.0f), 0});
  ExpectOutputs({{"DetectionOutput",
                  {offsets, Floats({1, 2}, {0.9, 0.1}), Priors({0.1, 0.1, 0.3, 0.5})},
                  {{"num_classes", 2}},
                  Floats({1, 1, 1, 7}, {0, 1, 0.1, 0.02, 0.02, 0.42, 0.42})}});
}

TEST(DetectionOutput, SuppressesOverlapsWithinAClass) {
  // Box 1 shares half of its union with box 0 and a third with box 2. The last two have no area.
  const Values corners = {0, 0, 3, 1, 1, 0, 4, 1, 3, 0, 4, 1, 9, 9, 9, 9, 9, 9, 9, 9};
  const TestTensor scores =
      Floats({1, 15}, {1, 0.9, 0, 1, 0.8, 0.85, 1, 0.7, 0.05, 1, 0, 0.3, 1, 0, 0.2});
  // Zero offsets decode each box to its own prior, so the overlaps are those of the corners above.
  const std::vector inputs = {Floats({1, 20}, Values(20)), scores, Priors(corners)};
  const auto found = [&](const std::vector<std::pair<int, int>>& boxes_and_labels) {
    Values rows;
    for (const auto& [box, label] : boxes_and_labels) {
      rows.insert(rows.end(), {0, static_cast<float>(label), scores.values()[3 * box + label]});
      rows.insert(rows.end(), &corners[4 * box], &corners[4 * box] + 4);
    }
    return Floats({1, 1, std::ssize(boxes_and_labels), 7}, rows);
  };
  const Arg classes = {"num_classes", 3};
  // Rows are ordered by score across classes. An overlap equal to the threshold of 0.5 does not
  // suppress, so box 1 returns for class 1. With "nms_top_k" 2, class 2 considers only boxes 1 and
  // 3. A score equal to the confidence threshold is dropped, which leaves no rows.
  ExpectOutputs({
      {"DetectionOutput", inputs, {classes}, found({{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}})},
      {"DetectionOutput",
       inputs,
       {classes, {"nms_threshold", 0.5f}, {"keep_top_k", 3}},
       found({{0, 1}, {1, 2}, {1, 1}})},
      {"DetectionOutput", inputs, {classes, {"nms_top_k", 2}}, found({{0, 1}, {1, 2}, {3, 2}})},
      {"DetectionOutput", inputs, {classes, {"confidence_threshold", 0.9f}}, found({})},
  });
}

TEST(Detection, RefusesTensorsAndArgumentsThatDisagree) {
  const TestTensor map = Counting({1, 1, 2, 2}), offsets = Counting({1, 4});
  // One prior with two classes needs two scores, so this single score fits neither case that uses
  // it.
  const TestTensor priors = Priors({0, 0, 1, 1}), score = Counting({1, 1});
  ExpectRefused({
      {"min_size is required", "PriorBox", {map, map}, {kVariance}},
      {"four variances", "PriorBox", {map, map}, {{"min_size", Values{4}}}},
      {"num_classes_ > 0", "DetectionOutput", {offsets, score, priors}, {{"num_classes", 0}}},
      {"conf tensor", "DetectionOutput", {offsets, score, priors}, {{"num_classes", 2}}},
      {"prior box tensor", "DetectionOutput", {offsets, score, Counting({1, 1, 4})}},
  });
}

}  // namespace
}  // namespace vexa::test
