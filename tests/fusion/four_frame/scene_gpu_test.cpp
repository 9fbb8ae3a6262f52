/*
 * Measures the exposure of a flat synthetic burst, brightens its dark frames on the GPU and checks
 * the levels that come out. Every call repaints the pictures and builds a new merge state, but the
 * face parameters last as long as the fixture, so a locked call can repeat what an earlier one
 * decided.
 */
#include "fusion/four_frame/scene.h"

#include "tests/fusion/aligned_burst.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::four_frame {
namespace {

class FourFrameScene : public test::GpuTest {
 protected:
  // Flat frames, whose top 4 % the reference clips. Returns the two dark frames' levels there after
  // the brightening.
  std::pair<int, int> brighten(int m18_level, int m10_level) {
    const int levels[] = {m18_level, m10_level, 255, 255};
    for (int i = 0; i < 4; ++i) {
      burst.frames[i].y = 20 + 30 * i;
      // 32 of the 800 rows make the 4 %; below them the frames lie at 20, 50, 80 and 110.
      burst.frames[i].y.rowRange(0, 32) = levels[i];
      burst.frames[i].uv = cv::Scalar(160, 160);
    }
    cv::Mat uv_output;
    MergeState state(burst.upload(), burst.args, burst.hdr_data, uv_output, burst.debug_info);
    state.make_thumbnails();
    scene = measure_reference_exposure(state, face_para);
    brighten_before_fusion(state, scene, face_para);
    const auto top_of = [&](int frame) { return state.y_images[frame]->to_mat().at<uchar>(0, 0); };
    return {top_of(kM18), top_of(kM10)};
  }

  test::AlignedBurst burst{test::Scene({160, 800}), {-18, -10, 0, 6}};
  Face_relate_para face_para;
  Scene scene{burst.exposures};
};

TEST_F(FourFrameScene, BrightensTheDarkFrameThatLagsBehind) {
  EXPECT_EQ(brighten(70, 180), std::pair(125, 180));
  ASSERT_TRUE(scene.m18_half);
  // The copy holds the level from before the brightening, 70 and not 125.
  EXPECT_EQ(scene.m18_half->to_mat().at<uchar>(0, 0), 70);

  EXPECT_EQ(brighten(70, 100), std::pair(70, 142));
  EXPECT_FALSE(scene.m18_half);
  EXPECT_EQ(brighten(120, 180), std::pair(120, 180));
}

TEST_F(FourFrameScene, RepeatsItsDecisionsWhileLocked) {
  brighten(70, 180);
  EXPECT_EQ(build_weight_curves(scene)[kM18], CurveTable{}) << "the second frame clips nothing";
  face_para.is_lock_face = true;
  // Unlocked, 70 and 100 raise the second frame to 142. Locked, the first frame is raised again,
  // as for 70 and 180, but by an amount that follows the new levels: to 85, not 125.
  EXPECT_EQ(brighten(70, 100), std::pair(85, 100));
  brighten(150, 255);
  EXPECT_TRUE(scene.m10_top_dark);

  face_para.is_lock_face = false;
  brighten(150, 255);
  EXPECT_EQ(build_weight_curves(scene)[kM18][255], 1);
}

}  // namespace
}  // namespace qohdr::four_frame
