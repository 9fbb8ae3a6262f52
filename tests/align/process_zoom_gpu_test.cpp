#include <algorithm>
#include <array>

#include "align/local_align.h"
#include "tests/align/truth.h"
#include "tests/align/zoom_alignment.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

using ProcessZoom = GpuTest;

TEST_F(ProcessZoom, LandsEveryExposureOnTheReference) {
  for (const bool with_homography : {true, false}) {
    const ScopedTuning tuning(with_homography ? "" : kNoHomography);
    for (const int ref : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "ref " << ref << ", homography " << with_homography);
      const Bracket bracket(ref);
      const Aligned aligned = align(bracket.y, bracket.uv, ref);

      EXPECT_EQ(aligned.global_align_failed, !with_homography && ref < 2);
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(bracket.is_aligned(i, aligned.frames[i]));
    }
  }
}

// A frame moved by the block remap and then by a flow found on it landed up to half a pixel away
// from its place: a soft, doubled edge wherever the fusion mixes it with the reference.
TEST_F(ProcessZoom, LandsAHandHeldFrameWithinAFractionOfAPixel) {
  constexpr float kTolerance = 0.25f;  // pixels, in 95 % of the textured tiles
  for (const int ref : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "ref " << ref);
    const Bracket bracket(ref, /*moving_patch=*/false);
    const Aligned aligned = align(bracket.y, bracket.uv, ref);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bracket.is_aligned(i, aligned.frames[i], kTolerance));
  }
}

// The search cannot see the window in the reference, which is where the dark frame is needed. Two
// stops below the reference, the dark frame is searched against the aligned middle one, which
// itself follows the camera there.
TEST_F(ProcessZoom, KeepsTheDarkFramesDetailWhereTheReferenceIsBurntOut) {
  for (const int ref : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "ref " << ref);
    const Bracket bracket(ref, /*moving_patch=*/false);
    const Aligned aligned = align(bracket.y, bracket.uv, ref);
    EXPECT_LT(displacement(aligned.frames[0].y, bracket.truth[0].y, Bracket::inside_window()), 2);
  }
}

// Where the reference is burnt out, nothing can tell whether the middle frame moved there by
// itself. The dark frame, which is aligned to the middle one, keeps to the camera's motion.
TEST_F(ProcessZoom, DoesNotFollowTheMiddleFrameWhereTheReferenceIsBurntOut) {
  constexpr int kRef = 2;
  Bracket bracket(kRef, /*moving_patch=*/false);
  bracket.move_within_window(1, {6, 0});
  const Aligned aligned = align(bracket.y, bracket.uv, kRef);
  EXPECT_LT(displacement(aligned.frames[0].y, bracket.truth[0].y, Bracket::inside_window()), 2);
}

TEST_F(ProcessZoom, LeavesAStillBurstAsItIsUpToTheEdges) {
  const Frame still = {texture({640, 512}), noise({320, 256}, CV_8UC2)};
  const Aligned aligned = align({still.y.clone(), still.y.clone(), still.y},
                                {still.uv.clone(), still.uv.clone(), still.uv}, 2);
  for (const YuvPlanes& frame : aligned.frames) EXPECT_TRUE(same_pixels(frame, planes_of(still)));
}

TEST_F(ProcessZoom, BringsTheOtherFramesIntoAZoomedReferencesView) {
  const struct {
    float zoom;
    cv::Rect view;
  } kCases[] = {
      {1.5f, {162, 122, 640, 480}},  // begins inside a pixel of level 2
      {2, {0, 360, 480, 360}},       // at the frame's edge
      {3, {200, 320, 320, 240}},     // magnified first
  };
  for (const auto& [zoom, view] : kCases) {
    SCOPED_TRACE(zoom);
    Bracket bracket(1, /*moving_patch=*/false);
    bracket.zoom_reference(view);
    const Aligned aligned = align(bracket.y, bracket.uv, 1, zoom, view);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bracket.is_aligned(i, aligned.frames[i], zoom));
  }
}

TEST_F(ProcessZoom, ReplacesAFrameThatSharesNothingWithTheReference) {
  const cv::Size size(320, 240);
  const YuvPlanes reference = {texture(size), noise(size / 2, CV_8UC2)};
  const Aligned aligned = align({cv::Mat(size, CV_8UC1, cv::Scalar(20)), reference.y},
                                {noise(size / 2, CV_8UC2, 2), reference.uv}, 1);
  EXPECT_TRUE(same_pixels(aligned.frames[0], reference));
}

TEST_F(ProcessZoom, CopesWithSmallAndOddSizes) {
  for (const cv::Size size : {cv::Size(16, 16), {30, 18}, {400, 16}, {66, 130}, {128, 64}}) {
    for (const int ref : {1, 2}) {
      const Frame frame = {texture(size), noise(size / 2, CV_8UC2)};
      const Aligned aligned = align({frame.y.clone(), frame.y.clone(), frame.y.clone()},
                                    {frame.uv.clone(), frame.uv.clone(), frame.uv.clone()}, ref);
      EXPECT_GT(psnr(aligned.frames[0].y, frame.y), 25) << size;
    }
  }
}

TEST_F(ProcessZoom, RefusesWhatDoesNotFitBeforeItWrites) {
  const cv::Size size(64, 64);
  const std::vector<cv::Mat> y = {texture(size), texture(size)};
  const std::vector<cv::Mat> uv = {noise(size / 2, CV_8UC2), noise(size / 2, CV_8UC2)};
  EXPECT_THROW(align(y, uv, 2), cv::Exception);
  EXPECT_THROW(align(y, uv, -1), cv::Exception);
  EXPECT_THROW(align(y, {uv[0]}, 0), cv::Exception);
  EXPECT_THROW(align({y[0], texture({64, 32})}, uv, 0), cv::Exception);
  EXPECT_THROW(align(y, uv, 1, 4, {62, 62, 40, 40}), cv::Exception);
  EXPECT_THROW(align(y, uv, 1, 4, {100, 100, 40, 40}), cv::Exception);
  EXPECT_TRUE(same_pixels(y[0], texture(size)));
}

}  // namespace
}  // namespace qohdr::test
