/*
 * Splits an image into a Laplacian pyramid and collapses such a pyramid back into a picture. The
 * build leaves in a level what the expansion of the next coarser one misses, and the collapse adds
 * that expansion back from coarse to fine. Both go through the same expansion helper, and they
 * must keep doing so, or the collapse no longer undoes the build.
 */
#include "fusion/cpu/mat_pyramid.h"

#include "image/detail_curve.h"
#include "image/mat_ops.h"
#include "image/pyramids.h"
#include "platform/device.h"
#include "support/check.h"
#include "support/dump_config.h"
#include "support/text.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// The pyramid steps take one channel at a time.
template <typename Step>
cv::Mat by_channel(const cv::Mat& src, Step step) {
  cv::Mat dst;
  if (src.channels() == 1) {
    step(src, dst);
    return dst;
  }
  std::vector<cv::Mat> planes;
  cv::split(src, planes);
  // Source and destination are the same Mat here, so a step has to cope with working in place.
  for (cv::Mat& plane : planes) step(plane, plane);
  cv::merge(planes, dst);
  return dst;
}

cv::Mat expanded(const cv::Mat& coarse, cv::Size size) {
  return by_channel(coarse, [size](const cv::Mat& src, cv::Mat& dst) { mypyrUp(src, dst, size); });
}

// Undoes the fused luma's scaling: a stored 3200 becomes 3200 / 64 + 128 = 178, and a detail of 0
// becomes 128. With CV_8U the result is also rounded and clipped to 0 to 255.
cv::Mat in_grey_levels(const cv::Mat& level, int depth) {
  cv::Mat grey;
  level.convertTo(grey, depth, 1.0 / kLevelStep, 128);
  return grey;
}

// What overshoots white keeps its value.
void equalize_base(cv::Mat& base, const cv::Mat& detail) {
  constexpr float kDetailThreshold = 3;
  constexpr int kWhite = 127 * kLevelStep;
  const MyTimer timer("detail-equalize");
  cv::Mat equalized;
  draw_detail_curve(in_grey_levels(base, CV_8U), in_grey_levels(detail, CV_32F), equalized,
                    kDetailThreshold);
  // Back to stored units, 178 * 64 - 8192 = 3200. The depth must be that of `base`, since a masked
  // copyTo() into a Mat of another type reallocates it and loses the pixels outside the mask.
  equalized.convertTo(equalized, base.depth(), kLevelStep, -128 * kLevelStep);
  // The 8-bit copy was clipped at 255, so pixels stored above 8128 are left out.
  equalized.copyTo(base, base <= kWhite);
}

void dump_level(const cv::Mat& level, int index, const char* stage) {
  const std::string path = format_text("/tmp/hdr/lvl.%d.%s.y.bmp", index + 1, stage);
  // reshape(1) turns two interleaved channels into one picture of twice the width.
  dump_mat_to_file(in_grey_levels(level, CV_8U).reshape(1), platform::device_path(path));
}

}  // namespace

void _gaussianPyramid(const cv::Mat& src, int levels, std::vector<cv::Mat>& pyr) {
  QO_ASSERT(src.depth() == CV_8S || src.depth() == CV_32F);
  QO_ASSERT(src.channels() == 1);
  mybuildPyramid(src, pyr, levels);
}

void _laplacianPyramid(const cv::Mat& src, int levels, std::vector<cv::Mat>& pyr) {
  QO_ASSERT(src.depth() == CV_8S || src.depth() == CV_32F);
  const int channel = src.channels();
  QO_ASSERT(channel == 1 || channel == 2);
  // A copy, because the subtraction below overwrites level 0 and must not reach the caller's
  // image.
  pyr = {src.clone()};
  for (int i = 0; i < levels; ++i) {
    // The coarser level has to be taken while level i still holds the picture; the next line turns
    // it into detail.
    pyr.push_back(by_channel(pyr[i], mypyrDown));
    mysub(pyr[i], expanded(pyr[i + 1], pyr[i].size()), pyr[i]);
  }
}

void _recover(MatPyramid& pyr, bool dump, int detail_level) {
  QO_ASSERT(!pyr.all.empty());
  QO_ASSERT(pyr.all[0].depth() == CV_16S || pyr.all[0].depth() == CV_32F);
  const int channel = pyr.all[0].channels();
  QO_ASSERT(channel == 1 || channel == 2);
  // Starts below the coarsest level, which is a picture already. A pyramid of one level is left as
  // it is.
  for (int i = static_cast<int>(pyr.all.size()) - 2; i >= 0; --i) {
    cv::Mat& level = pyr.all[i];
    cv::Mat base = expanded(pyr.all[i + 1], level.size());
    // Must come before the addition, while `level` still holds detail. kNoDetailLevel is -1 and
    // matches no i.
    if (i == detail_level) equalize_base(base, level);
    if (dump) dump_level(level, i, "detail");
    myadd(level, base, level);
    if (dump) dump_level(level, i, "recover");
  }
}

}  // namespace qohdr
