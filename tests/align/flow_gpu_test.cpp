/*
 * Runs the flow search, its smoothing filters, two brighter-frame aligners and the direction mask
 * on the GPU, and compares the results with known motion, with CPU filters or with values worked
 * out by hand. Images are uploaded first, and results are read back before they are judged. The
 * flow has one vector per 16 by 16 pixels of the full image, at either finest level.
 */
#include <cmath>

#include "align/exposures.h"
#include "align/flow/gpu_flow.h"
#include "align/flow/refine.h"
#include "align/gpu_alignment.h"
#include "tests/align/truth.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

using GpuFlow = GpuTest;

Flow flow_on_gpu(const cv::Mat& reference, const cv::Mat& frame, int finest_level) {
  const DIS_PARA para = dis_parameters(reference.size(), finest_level);
  return Flow::unpack(gpu_flow_at_level1(ClImage(reference), ClImage(frame), para).to_mat());
}

TEST_F(GpuFlow, FindsSubPixelShiftsAcrossABrightnessOffset) {
  // Only an image as large as the second has a level that is smoothed.
  for (const cv::Size size : {cv::Size(650, 490), {1500, 520}}) {
    const cv::Mat image = texture(size);
    for (const cv::Point2f shift : kShifts) {
      const cv::Mat frame = moved(image, shift) + 9;
      for (const int finest_level : {1, 2}) {
        const Flow flow = flow_on_gpu(image, frame, finest_level);
        ASSERT_EQ(flow.size(), size / 16);
        EXPECT_LT(flow_error(flow, shift, 2), 0.5) << size << shift << finest_level;
      }
    }
  }
}

TEST_F(GpuFlow, IsZeroForFlatImagesAndThoseTooSmallToSearch) {
  // Both white images are flat, so the 5 levels between them must not show as motion. The tiny
  // one, halved twice, is 12 by 4, less than an 8-pixel patch high, yet still yields its 3 by 1
  // grid of zeros.
  const cv::Mat white(128, 128, CV_8UC1, 255), tiny = texture({48, 16});
  EXPECT_EQ(cv::norm(flow_on_gpu(white, white - 5, 1).packed()), 0);
  EXPECT_TRUE(same_pixels(flow_on_gpu(tiny, moved(tiny, {2, 0}), 2).x, cv::Mat1f(1, 3, 0.f)));
}

TEST_F(GpuFlow, SmoothsAsTheCpuFiltersDo) {
  const cv::Size grid(21, 13);
  const cv::Mat start = noise(grid, CV_32FC2, 1, -1, 1), guide = noise(grid, CV_8UC1, 2, 0, 80);

  ClImage flow(start);
  Flow expected = Flow::unpack(start);
  ocl_smooth_flow(flow, 0.75f);
  recursive_filter_flow_self(expected, 0.75f);
  EXPECT_TRUE(matches(flow, expected.packed(), 1e-3));

  // The first filter worked in place, so both sides start afresh from the same vectors.
  flow.upload(start);
  expected = Flow::unpack(start);
  ocl_w_blur(flow, ClImage(guide), ClImage(cv::Mat1f(grid, 0.25f)), 40);
  recursive_filter_flow_guided(guide, expected, 40);
  // The weight of 0.25 gives the filtered flow a quarter share and leaves three quarters to the
  // start; the CPU filter alone returns the filtered flow whole.
  EXPECT_TRUE(matches(flow, 0.25 * expected.packed() + 0.75 * start, 1e-4));
}

TEST_F(GpuFlow, TheFlatterAPatchTheMoreItIsSmoothed) {
  cv::Mat1b image(8, 16, 100);
  image.colRange(12, 16) = 132;  // a variance of 256
  ClImage mean(2, 1, CV_8UC1), weight(2, 1, CV_32FC1);
  ocl_computePatchVariable(ClImage(image), mean, weight, 8, 32);
  EXPECT_TRUE(matches(mean, cv::Mat1b({100, 116}).t()));
  // In the second patch every pixel is 16 off the mean of 116, so its weight is 32 / 256 = 0.125.
  EXPECT_TRUE(matches(weight, cv::Mat1f({1, 0.125f}).t(), 1e-6));
}

TEST_F(GpuFlow, BothWorkersLandABrighterFrameOnTheReference) {
  const Bracket bracket(1);
  const Exposures frames(bracket.y, bracket.uv, 1);
  const cv::Mat curve = brightening_curve(BinnedLuma(frames[1].y), BinnedLuma(frames[2].y));
  for (const int finest_level : {1, 2}) {
    SCOPED_TRACE(finest_level);
    const DIS_PARA para = dis_parameters(frames.size(), finest_level);
    GpuFrame reference(frames.size()), unaligned(frames.size());
    GpuFrame out(frames.size()), out_in_place(frames.size());
    const Flow flow = local_align_brighter_gpu(
        frames[1], frames[2], curve, para, reference.planes(), unaligned.planes(), out.planes());
    // An output of its own keeps this worker from passing on pixels that the other one wrote.
    local_align_brighter_gpu_inplace(frames[1].y, frames[2], curve, para, unaligned.planes(),
                                     out_in_place.planes());

    EXPECT_EQ(flow.size(), frames.size() / 16);
    EXPECT_TRUE(bracket.is_aligned(1, MappedPlanes(reference.planes()).planes()));
    EXPECT_TRUE(bracket.is_aligned(2, MappedPlanes(out.planes()).planes()));
    EXPECT_TRUE(bracket.is_aligned(2, MappedPlanes(out_in_place.planes()).planes()));
  }
}

TEST_F(GpuFlow, TheDirectionMaskMarksStripesButNotTextureOrFlatness) {
  cv::Mat1b image = texture({384, 128});
  image.colRange(256, 384) = 90;
  for (int x = 0; x < 128; ++x) image.col(x) = 128 + 80 * std::sin(x * 0.6);
  const cv::Mat mask = gpu_build_direction_mask(image);
  ASSERT_EQ(mask.size(), cv::Size(24, 8));
  // Stripes fill cell columns 0 to 7, texture 8 to 15 and flatness 16 to 23. Columns 7 and 8 meet
  // at the boundary and are left unchecked.
  EXPECT_EQ(cv::countNonZero(mask.colRange(0, 7)), 7 * 8);
  EXPECT_EQ(cv::countNonZero(mask.colRange(9, 24)), 0);
}

}  // namespace
}  // namespace qohdr::test
