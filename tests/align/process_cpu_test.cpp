/*
 * Runs the alignment of a three-frame burst through localAlign::process, which writes into buffers
 * that the caller allocates. One test checks the aligned frames and the returned flows for each
 * choice of reference; the other checks that unfit arguments throw and leave a buffer untouched.
 */
#include "align/local_align.h"
#include "neon/nv12.h"
#include "tests/align/truth.h"
#include "tests/support/settings.h"

namespace qohdr::test {
namespace {

std::vector<cv::Mat> frame_buffers(cv::Size size) {
  std::vector<cv::Mat> buffers;
  // The 7 marks bytes not yet written; the refusal test looks for it afterwards.
  for (int i = 0; i < 3; ++i) buffers.push_back(allocate_nv12(size).setTo(7));
  return buffers;
}

TEST(ProcessOnCpu, LandsEveryExposureOnTheReference) {
  const cv::Size size = Bracket::scene().size();
  for (const int ref : {0, 1, 2}) {
    const Bracket bracket(ref);
    for (const bool with_homography : {true, false}) {
      if (ref != 1 && !with_homography) continue;  // only then is one estimated
      SCOPED_TRACE(testing::Message() << "ref " << ref << ", homography " << with_homography);
      const ScopedTuning tuning(with_homography ? "" : kNoHomography);
      std::vector<cv::Mat> out = frame_buffers(size);
      const std::vector<FlowPair> flows = localAlign({}).process(bracket.y, bracket.uv, out, ref);

      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bracket.is_aligned(i, YuvPlanes::of_buffer(out[i], size)));
      }
      ASSERT_EQ(flows.size(), 2u);
      for (const auto& [x, y] : flows) {
        // One vector for each 16 x 16 luma pixels.
        EXPECT_EQ(x.size(), size / 16);
        EXPECT_NEAR(cv::mean(x)[0], 0, 1e-4);
        EXPECT_NEAR(cv::mean(y)[0], 0, 1e-4);
      }
    }
  }
}

TEST(ProcessOnCpu, RefusesWhatDoesNotFitBeforeItWrites) {
  const cv::Size size(64, 48);
  const std::vector<cv::Mat> y(3, texture(size)), uv(3, cv::Mat(size / 2, CV_8UC2, {128, 128}));
  std::vector<cv::Mat> out = frame_buffers(size);
  const localAlign aligner({});
  // Three frames have indices 0 to 2, so 3 is just past the end.
  EXPECT_THROW(aligner.process(y, uv, out, 3), cv::Exception);
  EXPECT_THROW(aligner.process({y[0], y[1]}, {uv[0], uv[1]}, out, 1), cv::Exception);
  // Luma rows alone: 48, where NV12 needs 72. As the last buffer is the bad one, a check made
  // frame by frame while writing would already have changed out[1].
  out[2] = cv::Mat(size, CV_8UC1);
  EXPECT_THROW(aligner.process(y, uv, out, 1), cv::Exception);
  EXPECT_EQ(cv::countNonZero(out[1] != 7), 0);
}

}  // namespace
}  // namespace qohdr::test
