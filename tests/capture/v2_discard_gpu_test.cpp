// A bird that crosses a white sky between the exposures shows only in the darker frames, where the
// reference has nothing but white. The rear V2 capture leaves its dark frame out for a ghost too
// large to repair there, and keeps it for a small one. The same scene taken at 2 and at 12
// megapixels must get the same verdict: the bird covers the same share of either frame.
#include <gtest/gtest.h>

#include <vector>

#include "align/local_align.h"
#include "deghost/deghost.h"
#include "tests/support/gpu_fixture.h"
#include "tools/burst.h"

namespace qohdr::test {
namespace {

using V2Discard = GpuTest;

// Whether the rear V2 capture's alignment and deghosting discard the dark frame of the window
// scene of `size`, a bird of `radius` (for a frame 2048 pixels wide) in the dark frame's sky and
// another in the bright frame's.
bool discards_the_dark_frame(cv::Size size, int radius) {
  const Scene scene(size);
  std::vector<Frame> burst = render_burst(scene, plan_burst({-12, 0, 12}));
  paint_bird(scene, burst[0], {0.3, 0.25}, radius);
  paint_bird(scene, burst[2], {0.75, 0.3}, radius);

  std::vector<cv::Mat> y, uv;
  SharedImages y_clis, uv_clis;
  for (const Frame& frame : burst) {
    y.push_back(frame.y);
    uv.push_back(frame.uv);
    y_clis.push_back(make_cli(size, CV_8UC1));
    uv_clis.push_back(make_cli(size / 2, CV_8UC2));
  }
  HdrImplementArgs args;
  args.meta.config.camera_id = REAR_CAMERA1;
  constexpr int kRef = 1;
  bool global_align_failed = true;
  int global_ghost = 0;
  localAlign(args).process(y, uv, y_clis, uv_clis, kRef, global_align_failed, global_ghost);
  EXPECT_FALSE(global_align_failed);
  std::vector<cv::Mat> masks, binned;
  return Deghost(args, 0)
      .deghost_process_v2(y_clis, uv_clis, masks, binned, kRef, global_align_failed, global_ghost)
      .discard_dark_frame;
}

TEST_F(V2Discard, GivesTheSameVerdictForTheSameShareOfAnyFrame) {
  const struct {
    int radius;  // pixels of a frame 2048 wide
    bool discarded;
  } kBirds[] = {{18, false}, {48, true}};
  for (const cv::Size size : {cv::Size(2048, 1536), cv::Size(4000, 3000)}) {
    for (const auto& [radius, discarded] : kBirds) {
      EXPECT_EQ(discards_the_dark_frame(size, radius), discarded)
          << size << ", a bird of radius " << radius;
    }
  }
}

}  // namespace
}  // namespace qohdr::test
