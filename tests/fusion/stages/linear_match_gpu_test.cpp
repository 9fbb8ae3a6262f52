/*
 * Checks that a fused image whose tone differs linearly from the reference is corrected in place.
 * The reference holds each level in a column of its own, so the fused one is gain times the column
 * number plus offset. The tests then read back the mean of the mid-tones, or the white column
 * alone.
 */
#include "fusion/stages/linear_match.h"

#include "fusion/statistics/thumbnails.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr {
namespace {

class LinearMatchTest : public test::GpuTest {
 protected:
  LinearMatchTest() {
    for (int level = 0; level < 256; ++level) reference.col(level) = level;
  }

  ClImage fused(float gain, float offset) const {
    cv::Mat levels;
    reference.convertTo(levels, CV_32F, gain, offset);
    return test::upload_as(levels, kHalf);
  }

  cv::Mat reference = cv::Mat(8, 256, CV_8UC1);
};

TEST_F(LinearMatchTest, FrontMatchRestoresTheMidTones) {
  for (const auto& [gain, offset] : {std::pair{1.0f, 0.0f}, {1, 20}, {0.9f, 10}, {1, -8}}) {
    ClImage image = fused(gain, offset);
    const cv::Mat mid_tones = mid_tone_mask(reference, {});
    match_mid_tones(reference, fused_thumbnail(image, reference.size()), mid_tones)
        .apply(image, 0.15f);
    // The mask keeps levels 71 to 199, whose mean in the reference is 135.
    EXPECT_NEAR(cv::mean(image.to_mat(), mid_tones)[0], 135, 1.5) << gain << " " << offset;
  }
}

TEST_F(LinearMatchTest, DiscardMatchRaisesOnlyHighlightsThatLostTheDarkFrame) {
  const cv::Size full_size = reference.size() * 8;
  // White starts at 0.8 * 255 = 204. The all-zero mask lets it rise; a full mask and an empty one
  // leave it there.
  const struct {
    cv::Mat dark_mask;
    float white;
  } cases[] = {{cv::Mat(full_size, CV_8UC1, cv::Scalar(0)), 245},
               {cv::Mat(full_size, CV_8UC1, 255), 204},
               {cv::Mat(), 204}};
  for (const auto& [dark_mask, white] : cases) {
    ClImage image = fused(0.8f, 0);
    match_after_discard(image, reference, reference, dark_mask);
    EXPECT_NEAR(image.to_mat().at<float>(0, 255), white, 1);
  }
}

}  // namespace
}  // namespace qohdr
