// A zoomed capture aligns two frames at once, each lane in scratch of its own, while a task uploads
// the reference: a path of the GPU code on three threads, to be run under ThreadSanitizer.

#include <opencv2/core/utility.hpp>

#include "align/local_align.h"
#include "gpu/opencl_resource.h"
#include "tests/align/truth.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {
namespace {

// The alignment warps the frames in place, so it is given copies.
std::vector<YuvPlanes> align_zoomed(const Bracket& bracket, int ref) {
  HdrImplementArgs args;
  args.meta.zoom = 1;
  std::vector<cv::Mat> y, uv;
  SharedImages y_clis, uv_clis;
  for (size_t i = 0; i < bracket.y.size(); ++i) {
    y.push_back(bracket.y[i].clone());
    uv.push_back(bracket.uv[i].clone());
    y_clis.push_back(std::make_shared<ClImage>(poisoned(y[i].size(), CV_8UC1)));
    uv_clis.push_back(std::make_shared<ClImage>(poisoned(uv[i].size(), CV_8UC2)));
  }
  bool global_align_failed = false;
  localAlign(args).process_zoom(y, uv, y_clis, uv_clis, ref, global_align_failed);
  std::vector<YuvPlanes> aligned;
  for (size_t i = 0; i < y_clis.size(); ++i) {
    aligned.push_back({y_clis[i]->to_mat(), uv_clis[i]->to_mat()});
  }
  return aligned;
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
