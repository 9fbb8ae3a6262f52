#include "align/zoom/hue_lost.h"

#include "align/zoom/image_steps.h"
#include "deghost/channels.h"
#include "image/level_curve.h"
#include "image/smooth_ramp.h"
#include "neon/color.h"
#include "neon/nv12.h"

namespace qohdr::zoom {
namespace {

// Levels from which the reference's hue begins to fade towards its white, and from which it is
// lost: below, the reference's own chroma is the frame's hue, and stands. Its white hides the
// frame's level from the curves as it does the frame's hue.
constexpr int kHueFades = 192;
constexpr int kHueLost = 224;

}  // namespace

float hue_lost(uint8_t level) { return linear_ramp(kHueFades, kHueLost, level); }

cv::Mat hue_lost_at(const cv::Mat& levels) { return looked_up(levels, hue_lost); }

cv::Mat1f hue_kept_at(const cv::Mat& y, const cv::Mat& uv) {
  return hue_kept_at(yuv2bgr_neon(y, uv));
}

cv::Mat1f hue_kept_at(const cv::Mat& bgr) { return 1 - hue_lost_at(channel_min(bgr)); }

cv::Mat brightened_chroma(const YuvPlanes& planes, cv::Rect where, const cv::Mat& curve) {
  return brightened_chroma(yuv2bgr_neon(planes.y(where), planes.uv(chroma_region(where))), curve);
}

cv::Mat brightened_chroma(const cv::Mat& bgr, const cv::Mat& curve) {
  return nv12_chroma(bgr2yuv_neon(brightened(bgr.reshape(1), curve).reshape(3)));
}

}  // namespace qohdr::zoom
