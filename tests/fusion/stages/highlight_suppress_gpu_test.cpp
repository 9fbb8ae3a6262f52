#include "fusion/stages/highlight_suppress.h"

#include <opencv2/imgproc.hpp>

#include "fusion/collapse/level_steps.h"
#include "fusion/curves/tone_lut.h"
#include "fusion/stages/pyramid_blend.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using HighlightSuppress = GpuTest;

const cv::Size kSize(1024, 768);
const cv::Rect kLight(432, 304, 160, 160);  // a bright window in a dim room

// The room and the window, textured, at the levels given.
cv::Mat scene(double window, double room) {
  cv::Mat image = noise(kSize, CV_32FC1, 3, -6, 6) + room;
  image(kLight) += window - room;
  cv::Mat bytes;
  image.convertTo(bytes, CV_8U);
  return bytes;
}

// `window` inside the window, as a map at `size`, the size of level 2, and `room` elsewhere.
SharedImage weight_map(cv::Size size, float window, float room) {
  cv::Mat weight(size, CV_32FC1, room);
  weight(cv::Rect(kLight.tl() / 4, kLight.size() / 4)) = window;
  return std::make_shared<ClImage>(upload_as(weight, kHalf));
}

// The first phase has drawn the window at 228 where the reference clips it, and the room as the
// reference shows it. The reference must not bring its plateau back into the window.
TEST_F(HighlightSuppress, TheReferencesClippedWindowGivesWayToTheFusedOne) {
  const cv::Mat fused = scene(228, 120);
  cv::Mat reference = scene(0, 120);
  reference(kLight) = 255;
  const int levels = 8;
  const SharedPyramid fused_pyramid = oclBuildGaussianPyr(make_cli_copy(fused), levels);
  const SharedPyramid ev0_pyramid = oclBuildGaussianPyr(make_cli_copy(reference), levels);
  const cv::Size weight_size = fused_pyramid[2]->dims();
  const SecondPhaseWeights weights = {.ev0 = weight_map(weight_size, 0.02f, 0.98f),
                                      .fused = weight_map(weight_size, 0.98f, 0.02f)};
  const FineLevels fine = {.ev0_lut = get_lut(128, 20, "normal"),
                           .fused_lut = get_lut(128, 64, "normal"),
                           .is_indoor_phase2 = true};

  const SharedImages blended =
      blend_with_reference(fused_pyramid, ev0_pyramid, ev0_pyramid, weights, fine);
  for (int level = static_cast<int>(blended.size()) - 2; level >= 0; --level) {
    expand_level(blended, level);
  }
  const cv::Mat result = blended[0]->to_mat();
  const cv::Rect inner(kLight.tl() + cv::Point(16, 16), kLight.size() - cv::Size(32, 32));
  EXPECT_NEAR(cv::mean(result(inner))[0], 228, 3.5);  // the plateau made it 236
  EXPECT_NEAR(cv::mean(result(cv::Rect(0, 0, 256, 192)))[0], 120, 1);
}

}  // namespace
}  // namespace qohdr::test
