/*
 * Sorts a burst by brightness or by reported EV, and scores frames to choose a reference. The two
 * sorts by luma differ only in how they measure a frame, and share one exchange sort that keeps
 * luma, chroma and measure at the same index. The functions work in place on the caller's vectors,
 * so an index taken before a sort may name another frame after it.
 */
#include "capture/frame_order.h"

#include <algorithm>
#include <utility>

#include "image/sharpness.h"
#include "neon/binning.h"
#include "support/check.h"
#include "support/log.h"
#include "support/timer.h"

namespace qohdr {

namespace {

// An exchange sort: its order of visits decides between frames that are equally bright.
template <typename Brightness>
void sort_ascending(std::vector<Brightness> brightness, std::vector<cv::Mat>& images,
                    std::vector<cv::Mat>& images_uv, float* sensitivity) {
  for (size_t i = 0; i < images.size(); ++i) {
    for (size_t j = i + 1; j < images.size(); ++j) {
      // Equal neighbours stay, but a later exchange can still reverse them: 5a, 5b, 3 becomes 3,
      // 5b, 5a.
      if (brightness[i] <= brightness[j]) continue;
      std::swap(brightness[i], brightness[j]);
      cv::swap(images[i], images[j]);
      cv::swap(images_uv[i], images_uv[j]);
      if (sensitivity) std::swap(sensitivity[i], sensitivity[j]);
    }
  }
}

}  // namespace

void sort_yuv_ascending_8UC1(std::vector<cv::Mat>& images, std::vector<cv::Mat>& images_uv,
                             float* sensitivity) {
  QO_ASSERT(images.size() == images_uv.size());
  std::vector<double> brightness;
  for (const cv::Mat& image : images) brightness.push_back(cv::sum(image)[0]);
  sort_ascending(std::move(brightness), images, images_uv, sensitivity);
}

void sort_binned_ascending(Capture& capture) {
  QO_ASSERT(capture.images.size() == capture.images_uv.size());
  std::vector<float> brightness;
  for (const cv::Mat& image : capture.images) brightness.push_back(binned_brightness(image));
  sort_ascending(std::move(brightness), capture.images, capture.images_uv, nullptr);
}

void sort_three_frames(Capture& capture) {
  HDR_LOG_HERE();
  const uint32_t* crop = capture.args.meta.cropSize;
  ExposureReports& reports = capture.exposures;
  if (crop[0] == 0 && crop[1] == 0) {
    // The EVs are not passed on, so `reports.ev` keeps its old order on this path.
    sort_yuv_ascending_8UC1(capture.images, capture.images_uv, reports.sensitivity.data());
    return;
  }
  // Three exchanges of neighbours sort three values: EVs 3, 2, 1 become 2, 3, 1, then 2, 1, 3,
  // then 1, 2, 3.
  for (const int i : {0, 1, 0}) {
    if (reports.ev[i] <= reports.ev[i + 1]) continue;
    capture.exchange_frames(i, i + 1);
    std::swap(reports.ev[i], reports.ev[i + 1]);
    std::swap(reports.sensitivity[i], reports.sensitivity[i + 1]);
  }
}

float binned_brightness(const cv::Mat& luma) {
  return static_cast<float>(cv::sum(binning_by4_8UC1_neon(luma))[0]);
}

int pickRef_4s(const std::vector<cv::Mat>& images, std::vector<float>& ev0_sharpness) {
  QO_ASSERT(images.size() == 4);
  QO_ASSERT(ev0_sharpness.size() > 0);
  QO_ASSERT(ev0_sharpness.size() <= images.size());
  // With three scores for four frames this is 1, so frame 0 is not scored. Scores of 2, 5, 5 then
  // return 1 + 1 = 2, since the earlier of equal maxima wins.
  const auto first = std::ssize(images) - std::ssize(ev0_sharpness);
  std::transform(images.begin() + first, images.end(), ev0_sharpness.begin(), get_sharpness);
  return static_cast<int>(first +
                          (std::ranges::max_element(ev0_sharpness) - ev0_sharpness.begin()));
}

bool pickRef(const std::vector<cv::Mat>& images, int width, int height, float level) {
  constexpr int kNearlyBlack = 20;
  constexpr float kDarkLevel = 100;
  const MyTimer timer("pickRef");
  if (images.size() != 2 && images.size() != 3) cv::error(1, "bad", __func__, __FILE__, __LINE__);

  // The rectangle must lie within the frame, or OpenCV throws.
  const int dark_pixels =
      cv::countNonZero(images[0](cv::Rect(0, 0, width, height)) <= kNearlyBlack);
  // Both limits are exclusive: of 10 x 10 pixels, 25 dark ones are not enough, but 26 are.
  const bool is_dark = level > kDarkLevel || dark_pixels > width * height / 4;
  HDR_LOGW(4, "--------sum = %d, ref = %d\n", dark_pixels, is_dark);
  return is_dark;
}

}  // namespace qohdr
