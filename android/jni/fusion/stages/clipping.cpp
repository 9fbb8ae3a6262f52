/*
 * Compares thumbnails of two frames by plain per-pixel thresholds, and turns a mean level into
 * capped gains; nothing is kept between calls.
 */
#include "fusion/stages/clipping.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "fusion/statistics/thumbnails.h"
#include "image/resized.h"
#include "support/log.h"

namespace qohdr {

cv::Mat recovered_highlights(const cv::Mat& reference, const cv::Mat& dark, int level) {
  return (reference > level) & (dark <= level);
}

cv::Mat chroma_thumbnail(const ClImage& uv, cv::Size size) {
  return resized(MappedMat(uv), size, cv::INTER_LINEAR);
}

float neutral_share(const cv::Mat& region, const cv::Mat& chroma, int tolerance) {
  const auto share_in_channel = [&](int channel) -> float {
    cv::Mat plane;
    cv::extractChannel(chroma, plane, channel);
    // Both ends count: a tolerance of 5 keeps 123 to 133. `region` must match the chroma
    // thumbnail's size.
    return share_of(region & (plane >= 128 - tolerance) & (plane <= 128 + tolerance));
  };
  const float u_mask_area = share_in_channel(0);
  const float v_mask_area = share_in_channel(1);
  // A pixel neutral in U but not in V still counts half.
  const float uv_mask_avg = (u_mask_area + v_mask_area) * 0.5f;
  HDR_LOGD("u_mask_area: %f  v_mask_area: %f   uv_mask_avg: %f", u_mask_area, v_mask_area,
           uv_mask_avg);
  return uv_mask_avg;
}

HighlightGain::HighlightGain(float mean, float target) {
  constexpr float kBrightestWellExposed = 200;
  // Keeps a mean of 0 from dividing by zero; the gain is then huge but finite.
  const float divisor = mean + 1e-8f;
  max_mul = kBrightestWellExposed / divisor;
  // Mean 100 and target 150 give 1.5; target 250 is held at 2.
  lighten_rate = std::min(max_mul, target / divisor);
}

}  // namespace qohdr
