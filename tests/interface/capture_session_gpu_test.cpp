// What a session hands its capture from the exported API, and what it keeps of the capture for the
// calls that follow.
#include "interface/capture_session.h"

#include <gmock/gmock.h>

#include <cstring>
#include <span>
#include <stdexcept>

#include "interface/debug_record.h"
#include "support/exposure_reports.h"

namespace qohdr {
namespace {

using testing::ElementsAre;

// What the branch below found in its capture.
ExposureReports seen_exposures;
int seen_raw_ev = 0;

// Sorts the reports as a frame order does.
void sorting_branch(Capture& capture) {
  seen_exposures = capture.exposures;
  seen_raw_ev = capture.raw_frame_ev;
  std::swap(capture.exposures.ev[0], capture.exposures.ev[2]);
}

Capture small_capture() {
  Capture capture;
  capture.images = {cv::Mat1b(8, 8, 10)};
  capture.images_uv = {cv::Mat2b(4, 4, cv::Vec2b(128, 128))};
  capture.output = {cv::Mat1b(8, 8, uchar{0}), cv::Mat2b(4, 4, cv::Vec2b(0, 0))};
  capture.fallback = capture.frame(0);
  return capture;
}

void file_bracket() {
  take_exposure_reports();  // the next report fills the first slot
  for (const int ev : {-12, 0, 12}) {
    ExposureInfo info = {.exposureTime = 1000 + ev, .linearGain = 1, .sensitivity = 100.f + ev};
    processQOAI_HDRMetaData(ev, &info, &info, nullptr);
  }
}

TEST(CaptureSession, HandsTheCaptureTheFiledReportsAndKeepsTheOrderItLeftThemIn) {
  file_bracket();
  Capture capture = small_capture();
  ASSERT_TRUE(CaptureSession().run(sorting_branch, capture));
  EXPECT_THAT(std::span(seen_exposures.ev).first(3), ElementsAre(-12, 0, 12));
  EXPECT_THAT(std::span(seen_exposures.sensitivity).first(3), ElementsAre(88, 100, 112));
  EXPECT_THAT(std::span(seen_exposures.exposure_time).first(3), ElementsAre(988, 1000, 1012));

  // The preview stamps the EVs as the capture left them; the next capture starts from the host's.
  const std::array last_evs = CaptureSession::last_evs();
  EXPECT_THAT(std::span(last_evs).first(3), ElementsAre(12, 0, -12));
  file_bracket();
  Capture next = small_capture();
  ASSERT_TRUE(CaptureSession().run(sorting_branch, next));
  EXPECT_THAT(std::span(seen_exposures.ev).first(3), ElementsAre(-12, 0, 12));
}

TEST(CaptureSession, HandsTheCaptureTheEvOfTheRawFrameKeptLast) {
  cv::Mat1w raw(3024, 4032, uint16_t{100});
  QoImageBuffer frame = {QoImageBuffer::kRaw16, raw.cols, raw.rows, {}, {raw.data}};
  GainInfo gains = {{}, 1, 1, 1};
  processRawData(&frame, -18, 1, &gains, nullptr);  // kept
  processRawData(&frame, 6, 2, &gains, nullptr);    // brightened from it; its EV stays
  Capture capture = small_capture();
  ASSERT_TRUE(CaptureSession().run(sorting_branch, capture));
  EXPECT_EQ(seen_raw_ev, -18);

  // Other tests' captures expect the EV that the process began with.
  processRawData(&frame, 0, 1, &gains, nullptr);
  processRawData(&frame, 0, 2, &gains, nullptr);
}

// Each capture's record starts from the last one's and goes back for the next, also from a branch
// that throws.
void throwing_branch(Capture& capture) {
  EXPECT_EQ(capture.debug_info.ghost_val, 77);  // the last capture's, which no stage wrote here
  EXPECT_STREQ(capture.debug_info.implement_branch, "");
  EXPECT_EQ(capture.debug_info.width, 8);
  capture.debug_info.ev1x = 2.5f;
  throw std::runtime_error("the stage failed");
}

TEST(CaptureSession, StartsTheRecordFromTheLastCapturesAndStoresItBack) {
  exif_needed_info& kept = *get_hdr_debug_info();
  kept.ghost_val = 77;
  std::strcpy(kept.implement_branch, "I");
  Capture capture = small_capture();
  EXPECT_FALSE(CaptureSession().run(throwing_branch, capture));
  EXPECT_EQ(get_hdr_debug_info()->ev1x, 2.5f);
  EXPECT_EQ(get_hdr_debug_info()->ghost_val, 77);
  EXPECT_EQ(capture.output.y.at<uchar>(0, 0), 10);  // the fallback frame
}

}  // namespace
}  // namespace qohdr
