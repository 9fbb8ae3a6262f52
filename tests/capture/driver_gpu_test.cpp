// The capture driver, with made-up stages that note what they are given.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "capture/capture_mode.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/scoped_environment.h"

namespace qohdr {
namespace {

const cv::Size kSize{64, 48};

// The stages' notes; each test starts them afresh.
std::string stages_run;
std::vector<int> fused_levels;  // the first pixel of each frame that the fusion was handed
int fused_reference;            // the reference that it was handed

// Frame i is flat at 10 * (i + 1), so that a level tells which frame it is.
Capture three_frames() {
  Capture capture;
  for (int i = 0; i < 3; ++i) {
    capture.images.emplace_back(kSize, CV_8UC1, cv::Scalar(10 * (i + 1)));
    capture.images_uv.emplace_back(kSize / 2, CV_8UC2, cv::Scalar::all(128));
  }
  capture.output = {cv::Mat(kSize, CV_8UC1, cv::Scalar(0)),
                    cv::Mat(kSize / 2, CV_8UC2, cv::Scalar::all(0))};
  return capture;
}

bool takes_burst(CaptureBurst& burst) {
  stages_run += "order ";
  burst.capture.fallback = burst.capture.frame(0);
  return true;
}

bool declines_burst(CaptureBurst& burst) { return !takes_burst(burst); }

int last_frame(CaptureBurst& burst) {
  stages_run += "reference ";
  return burst.capture.frame_count() - 1;
}

void upload(CaptureBurst& burst) {
  stages_run += "align ";
  for (int i = 0; i < burst.frames.count(); ++i) {
    burst.frames.y[i]->upload(burst.capture.images[i]);
    burst.frames.uv[i]->upload(burst.capture.images_uv[i]);
  }
}

// Puts the reference in the middle, as a pipeline may want it.
void middle_reference(CaptureBurst& burst) {
  stages_run += "deghost ";
  burst.exchange(1, burst.reference);
}

SharedImage first_frame(const MyMergeMertens&, FusionInput input, HDRData&, cv::Mat& uv_output) {
  stages_run += "fuse ";
  for (const SharedImage& y : input.y_images) fused_levels.push_back(y->to_mat().at<uint8_t>(0));
  fused_reference = input.reference;
  uv_output.setTo(cv::Scalar::all(128));
  return input.y_images[0];
}

void deliver_and_check(CaptureBurst& burst, ClImage& fused_luma) {
  stages_run += "deliver ";
  EXPECT_EQ(burst.reference, 1);
  deliver_fused(burst, fused_luma);
}

CaptureMode test_mode() {
  return {.names = {"IT", "test", "test ALL"},
          .fusion_codes = {},
          .has_time_budget = false,
          .defers_release = true,
          .tells_host_aligned = false,
          .order_frames = takes_burst,
          .choose_reference = last_frame,
          .align = upload,
          .deghost = middle_reference,
          .fuse = first_frame,
          .deliver = deliver_and_check};
}

class Driver : public test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    stages_run.clear();
    fused_levels.clear();
    fused_reference = -1;
  }

  int output_level() const { return capture.output.y.at<uint8_t>(0); }

  Capture capture = three_frames();
};

TEST_F(Driver, RunsTheStagesInOrderAndFollowsTheReferenceThroughThem) {
  run_capture(capture, test_mode());
  EXPECT_EQ(stages_run, "order reference align deghost fuse deliver ");
  EXPECT_EQ(fused_levels, (std::vector<int>{10, 30, 20}));
  EXPECT_EQ(fused_reference, 1);
  EXPECT_EQ(output_level(), 10);
  EXPECT_TRUE(capture.opencl_ready);
  EXPECT_TRUE(capture.defer_release);
  EXPECT_STREQ(capture.debug_info.implement_branch, "IT");
}

TEST_F(Driver, AModeThatDeclinesTheBurstDeliversItsFallbackWithoutOpencl) {
  CaptureMode mode = test_mode();
  mode.order_frames = declines_burst;
  capture.output.y.setTo(99);
  run_capture(capture, mode);
  EXPECT_EQ(stages_run, "order ");
  EXPECT_EQ(output_level(), 10);
  EXPECT_FALSE(capture.opencl_ready);
}

// Deghosting's measurements reach the capture's record, and a capture whose deghosting discards
// nothing, or fails, clears what the one before it left there.
TEST_F(Driver, NotesTheDiscardOfItsOwnDeghostingOnly) {
  CaptureMode mode = test_mode();
  mode.deghost = [](CaptureBurst& burst) {
    middle_reference(burst);
    burst.verdict.measures = {.is_discard_frame = true, .ghost_val = 2000, .global_ghost_val = 300};
  };
  run_capture(capture, mode);
  EXPECT_TRUE(capture.debug_info.is_discard_frame);
  EXPECT_EQ(capture.debug_info.ghost_val, 2000);
  EXPECT_EQ(capture.debug_info.global_ghost_val, 300);

  const exif_needed_info left = capture.debug_info;
  capture = three_frames();
  capture.debug_info = left;  // as the driver starts each capture from the last one's record
  run_capture(capture, test_mode());
  EXPECT_FALSE(capture.debug_info.is_discard_frame);
  EXPECT_EQ(capture.debug_info.ghost_val, -1);
  EXPECT_EQ(capture.debug_info.global_ghost_val, -1);
  EXPECT_STREQ(capture.debug_info.implement_branch, "IT");

  capture = three_frames();
  capture.debug_info = left;
  mode.deghost = [](CaptureBurst&) { throw std::runtime_error("deghosting failed"); };
  EXPECT_THROW(run_capture(capture, mode), std::runtime_error);
  EXPECT_FALSE(capture.debug_info.is_discard_frame);
  EXPECT_EQ(capture.debug_info.ghost_val, -1);
}

// The fallback frame is in the output before the stages that may run late.
TEST_F(Driver, AModeWithATimeBudgetStopsAfterTheStageThatRanOutOfIt) {
  const test::ScopedEnvironment no_time("QOHDR_TIME_BUDGET", "0");
  CaptureMode mode = test_mode();
  mode.has_time_budget = true;
  capture.output.y.setTo(99);
  run_capture(capture, mode);
  EXPECT_EQ(stages_run, "order reference align ");
  EXPECT_EQ(output_level(), 10);
  EXPECT_FALSE(capture.defer_release);

  stages_run.clear();
  mode.has_time_budget = false;
  capture = three_frames();
  run_capture(capture, mode);
  EXPECT_EQ(stages_run, "order reference align deghost fuse deliver ");
}

}  // namespace
}  // namespace qohdr
