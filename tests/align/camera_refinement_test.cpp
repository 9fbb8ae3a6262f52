#include "align/flow/camera_refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "align/flow/homography_flow.h"
#include "align/global/homography_model.h"
#include "tests/align/truth.h"

namespace qohdr::test {
namespace {

const cv::Size kFrame(640, 480);
const cv::Size kLevel1 = kFrame / 2;

// The camera that turns the frame by `degrees` about its middle and moves it by `shift`, both at
// level 1, from the reference to the frame.
cv::Matx33f camera(cv::Point2f shift, double degrees) {
  const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(kLevel1) / 2, -degrees, 1);
  return {static_cast<float>(turn.at<double>(0, 0)),
          static_cast<float>(turn.at<double>(0, 1)),
          static_cast<float>(turn.at<double>(0, 2)) + shift.x,
          static_cast<float>(turn.at<double>(1, 0)),
          static_cast<float>(turn.at<double>(1, 1)),
          static_cast<float>(turn.at<double>(1, 2)) + shift.y,
          0,
          0,
          1};
}

// How far apart two cameras take the frame's corners, at most, in level-1 pixels.
float corner_distance(const cv::Matx33f& a, const cv::Matx33f& b) {
  float largest = 0;
  for (const cv::Point2f corner :
       {cv::Point2f(0, 0), cv::Point2f(kLevel1.width, 0), cv::Point2f(0, kLevel1.height),
        cv::Point2f(kLevel1.width, kLevel1.height)}) {
    const cv::Point2f apart = project(a, corner) - project(b, corner);
    largest = std::max(largest, std::hypot(apart.x, apart.y));
  }
  return largest;
}

// The reference's and the frame's level-1 sides, the frame taken by `truth` with a sensor's grain.
struct Sides {
  Sides(const cv::Mat& scene, const cv::Matx33f& truth, double grain) {
    const DIS_PARA para = dis_parameters(kFrame, 2);
    const cv::Matx33f to_full(2, 0, 0, 0, 2, 0, 0, 0, 1);
    cv::Mat frame;
    cv::warpPerspective(scene, frame, to_full * truth * to_full.inv(), kFrame, cv::INTER_CUBIC,
                        cv::BORDER_REFLECT);
    cv::Mat noise(kFrame, CV_16S);
    cv::RNG(7).fill(noise, cv::RNG::NORMAL, 0, grain);
    cv::add(frame, noise, frame, cv::noArray(), CV_8U);
    reference = build_gradient_pyramid(scene, para)[1].img;
    side = build_binned_pyramid(frame, para);
  }

  cv::Mat1b reference;
  DisFlowPyramid side;
};

// A camera fitted to a flow that drifted by a fraction of a pixel over a grainy frame lands on the
// frame's true camera: the whole frame's least squares are not drawn by the grain.
TEST(RefinedCamera, TakesOutADriftOfAFractionOfAPixel) {
  constexpr float kTolerance = 0.05f;  // level-1 pixels, at the corners
  const cv::Mat scene = texture(kFrame);
  const struct {
    cv::Point2f shift;
    double degrees;
    cv::Matx33f drift;  // what the fit added to the truth
  } kCases[] = {
      {{0, 0}, 0, camera({0.2f, -0.4f}, 0)},
      {{0.3f, -0.5f}, 0, camera({-0.25f, 0.3f}, 0.05)},
      {{4.6f, -2.8f}, 0.2, camera({-0.15f, -0.1f}, -0.08)},
  };
  for (const auto& [shift, degrees, drift] : kCases) {
    SCOPED_TRACE(testing::Message() << shift << ", " << degrees << " degrees");
    const cv::Matx33f truth = camera(shift, degrees);
    const cv::Matx33f fitted = drift * truth;
    ASSERT_GT(corner_distance(fitted, truth), 3 * kTolerance);
    for (const double grain : {0.0, 4.0}) {
      const Sides sides(scene, truth, grain);
      const std::optional<cv::Matx33f> refined =
          refined_camera(sides.reference, sides.side[1], fitted);
      ASSERT_TRUE(refined) << "grain " << grain;
      EXPECT_LT(corner_distance(*refined, truth), kTolerance) << "grain " << grain;
    }
  }
}

// A frame detailed in one band across it, the rest flat, shows its turn only weakly. A camera
// fitted to a flow that drifted by a turn of more than half a degree there still comes back to the
// camera that kept still, without the turn.
TEST(CameraWithoutAHomography, TakesTheDriftedTurnOutOfAFrameDetailedInOneBand) {
  constexpr float kTolerance = 0.1f;  // level-1 pixels, at the corners
  cv::Mat scene(kFrame, CV_8UC1, cv::Scalar(120));
  const cv::Rect band(0, kFrame.height / 4, kFrame.width, kFrame.height / 4);
  texture(kFrame)(band).copyTo(scene(band));
  const DIS_PARA para = dis_parameters(kFrame, 2);
  const DisRefPyramid reference = build_gradient_pyramid(scene, para);
  const cv::Matx33f truth = camera({0.3f, -0.2f}, 0);
  const Sides sides(scene, truth, 2);
  for (const double turn : {-0.6, 0.9}) {
    SCOPED_TRACE(testing::Message() << turn << " degrees");
    const cv::Matx33f fitted = camera({0.1f, 0.15f}, turn) * truth;
    const cv::Mat refined = camera_without_a_homography(
        reference, sides.side, flow_of_fit(fitted, patch_grid(kLevel1, para)));
    ASSERT_FALSE(refined.empty());
    EXPECT_LT(corner_distance(cv::Matx33f(refined), truth), kTolerance)
        << "fitted " << corner_distance(fitted, truth);
  }
}

// Where the frame shows nothing to measure by, or the fitted camera is further off than a drift,
// there is no correction.
TEST(RefinedCamera, KeepsTheFittedCameraWhereItCannotCorrectIt) {
  const cv::Matx33f truth = camera({0.5f, 0.25f}, 0);
  const cv::Matx33f drifted = camera({0.3f, -0.2f}, 0) * truth;
  const Sides flat(cv::Mat(kFrame, CV_8UC1, cv::Scalar(120)), truth, 2);
  EXPECT_FALSE(refined_camera(flat.reference, flat.side[1], drifted));
  const Sides clipped(cv::Mat(kFrame, CV_8UC1, cv::Scalar(255)), truth, 0);
  EXPECT_FALSE(refined_camera(clipped.reference, clipped.side[1], drifted));
  const Sides textured(texture(kFrame), truth, 2);
  const cv::Matx33f far = camera({6, -4}, 0) * truth;
  EXPECT_FALSE(refined_camera(textured.reference, textured.side[1], far));
}

}  // namespace
}  // namespace qohdr::test
