/*
 * Checks a portrait segmenter from outside: a picture and an orientation go in through SetInput,
 * Run fills a mask, and the mask is compared with where the person is known to be. Most tests draw
 * a synthetic picture and use weights made for testing, so the expected mask follows from a
 * rectangle; the last one measures real weights on a photograph. Init comes before the first
 * input, and one segmenter is reused for several pictures.
 */
#include "bokeh/portrait_segmenter.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "models/portrait/graph.h"
#include "tests/models/test_weights.h"
#include "tests/support/portrait.h"

namespace qohdr::bokeh {
namespace {

constexpr ModelConfig kOnCpu = {.device = ModelConfig::kCpu};
const cv::Size kMaskSize(184, 184);
// Off centre, so a mask left turned by 180 degrees would start at (26, 90) instead of (110, 30).
const cv::Rect kPerson(110, 30, 48, 64);  // in the mask

// Twice as wide as high, with one red patch, and two that only look like it to a wrong preparation.
cv::Mat picture() {
  cv::Mat bgr(kMaskSize, CV_8UC3, cv::Scalar::all(90));
  bgr(kPerson) = cv::Scalar(40, 100, 205);
  // The person's colour with blue and red swapped; it turns up in the mask if the channel order is
  // wrong.
  bgr({20, 20, 40, 40}) = cv::Scalar(205, 100, 40);
  bgr({20, 110, 40, 40}) = cv::Scalar(40, 100, 173);
  // Gives 736x368, so the segmenter must squeeze the two axes differently to get back to the
  // mask's size. Nearest neighbour keeps the patches free of blended colours.
  cv::resize(bgr, bgr, {}, 4, 2, cv::INTER_NEAREST);
  return bgr;
}

cv::Mat mask_of(VexaPortraitSegmenter& segmenter, int orientation) {
  cv::Mat mask;
  segmenter.SetInput(picture(), orientation);
  segmenter.Run(mask);
  EXPECT_EQ(mask.size(), kMaskSize);
  EXPECT_EQ(mask.type(), CV_8UC1);
  return mask;
}

void expect_covers_only(cv::Mat mask, cv::Rect area) {
  // Edges may be off by up to 7 pixels: for kPerson the inner 34x50 must be all 255, and
  // everything outside 62x78 must be 0.
  const cv::Point blur(7, 7);
  EXPECT_EQ(cv::countNonZero(mask({area.tl() + blur, area.br() - blur}) != 255), 0);
  // Clears the caller's pixels too, since a cv::Mat parameter shares them, so the inner check has
  // to come first.
  mask({area.tl() - blur, area.br() + blur}) = 0;
  EXPECT_EQ(cv::countNonZero(mask), 0);
}

// Weights whose mask sinks show which way was down for the network.
TEST(PortraitSegmenter, TheNetworkSeesThePictureUprightAndTheMaskIsTurnedBack) {
  const models::Weights weights = models::test::RedIsPersonWeights(/*sinks=*/true);
  VexaPortraitSegmenter segmenter(models::Model(weights), kOnCpu);
  segmenter.Init();
  // Where the network's down points in the picture: at 90 it is to the right, so the mask shifts
  // towards larger x. 45 is no quarter turn and is expected to act like 0.
  const std::pair<int, cv::Point> down[] = {
      {0, {0, 1}}, {90, {1, 0}}, {180, {0, -1}}, {270, {-1, 0}}, {45, {0, 1}}};
  for (const auto& [orientation, direction] : down) {
    SCOPED_TRACE(orientation);
    expect_covers_only(mask_of(segmenter, orientation),
                       kPerson + direction * models::test::kSinking);
  }
}

TEST(PortraitSegmenter, NeutralWeightsSeeNobody) {
  const models::Weights weights = models::NeutralPortraitWeights();
  VexaPortraitSegmenter segmenter(models::Model(weights), kOnCpu);
  segmenter.Init();
  // A failed start gives a zero mask as well, so without this the next check could pass with no
  // network run.
  ASSERT_TRUE(segmenter.runs_on(vexa::RT_CPU));
  EXPECT_EQ(cv::countNonZero(mask_of(segmenter, 0)), 0);
  EXPECT_EQ(segmenter.Predict(), 0);
}

TEST(PortraitSegmenter, AFailedStartOrRunGivesAZeroMaskAndNotTheLastOne) {
  const models::Weights weights = models::test::RedIsPersonWeights();
  VexaPortraitSegmenter unstarted(models::Model(weights), {.device = ModelConfig::kAccelerator});
  unstarted.Init();
  EXPECT_EQ(cv::countNonZero(mask_of(unstarted, 0)), 0);

  VexaPortraitSegmenter segmenter(models::Model(weights), kOnCpu);
  segmenter.Init();
  // A full mask first, so that a leftover result would show after release().
  expect_covers_only(mask_of(segmenter, 0), kPerson);
  segmenter.release();
  EXPECT_EQ(cv::countNonZero(mask_of(segmenter, 0)), 0);
}

// The shipped weights, on a portrait that training never saw, lying as a camera held at each angle
// takes it.
TEST(PortraitSegmenter, TheShippedNetworkFindsThePersonHoweverTheCameraWasHeld) {
  constexpr double kLeastOverlap = 0.95;
  VexaPortraitSegmenter segmenter(models::photo_net_b184_version1_20190506(), kOnCpu);
  segmenter.Init();
  // Turning an upright photograph counterclockwise moves its bottom edge to the right, which
  // matches orientation 90 above.
  const std::pair<int, cv::RotateFlags> lying[] = {
      {90, cv::ROTATE_90_COUNTERCLOCKWISE}, {180, cv::ROTATE_180}, {270, cv::ROTATE_90_CLOCKWISE}};
  const auto overlap = [&](int orientation, const cv::Mat& photograph, const cv::Mat& person) {
    segmenter.SetInput(photograph, orientation);
    cv::Mat mask;
    segmenter.Run(mask);
    // Stretches the square mask back to the photograph's proportions before the two are compared.
    cv::resize(mask, mask, person.size(), 0, 0, cv::INTER_LINEAR);
    return qohdr::test::intersection_over_union(mask, person);
  };
  const cv::Mat photograph = qohdr::test::portrait_photograph(),
                person = qohdr::test::portrait_person();
  EXPECT_GE(overlap(0, photograph, person), kLeastOverlap);
  for (const auto& [orientation, turn] : lying) {
    SCOPED_TRACE(orientation);
    cv::Mat turned_photograph, turned_person;
    cv::rotate(photograph, turned_photograph, turn);
    cv::rotate(person, turned_person, turn);
    EXPECT_GE(overlap(orientation, turned_photograph, turned_person), kLeastOverlap);
  }
}

}  // namespace
}  // namespace qohdr::bokeh
