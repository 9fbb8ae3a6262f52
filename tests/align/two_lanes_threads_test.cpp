// A zoomed capture aligns two frames at once, each lane in scratch of its own, while a task uploads
// the reference: a path of the GPU code on three threads, to be run under ThreadSanitizer.

#include <opencv2/core/utility.hpp>

#include "align/local_align.h"
#include "gpu/opencl_resource.h"
#include "tests/align/truth.h"
#include "tests/align/zoom_alignment.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

// The alignment warps the frames in place, so it is given copies.
std::vector<YuvPlanes> align_zoomed(const Bracket& bracket, int ref) {
  const auto copies = [](const std::vector<cv::Mat>& planes) {
    std::vector<cv::Mat> copied;
    for (const cv::Mat& plane : planes) copied.push_back(plane.clone());
    return copied;
  };
  return align(copies(bracket.y), copies(bracket.uv), ref).frames;
}

class TwoLanes : public testing::Test {
 protected:
  void SetUp() override {
    const HDRMetaData meta = {};
    if (!OpenclResource::instance().initialize(640, 480, &meta)) GTEST_SKIP() << "no OpenCL";
    // OpenCV's workers meet in a library that the sanitizer does not see into, so it would take
    // their hand-overs for races. The lanes and tasks are the library's own.
    cv::setNumThreads(1);
  }
  void TearDown() override {
    cv::setNumThreads(-1);
    OpenclResource::instance().release();
  }
};

// With the reference in the middle, the bright frame goes in one lane and the dark one in the
// other.
TEST_F(TwoLanes, AlignBothFramesAndAlignThemAlikeEveryTime) {
  const Bracket bracket(1);
  const std::vector<YuvPlanes> first = align_zoomed(bracket, 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bracket.is_aligned(i, first[i])) << i;
  for (int run = 0; run < 3; ++run) {
    const std::vector<YuvPlanes> again = align_zoomed(bracket, 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_pixels(again[i], first[i])) << run << ", " << i;
  }
}

}  // namespace
}  // namespace qohdr::test
