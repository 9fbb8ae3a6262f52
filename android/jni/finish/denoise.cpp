/*
 * Runs non-local means on the GPU over a recursive two-band split. The entry points differ in the
 * filter they pass to the shared recursion and in how many levels they ask for; each then merges
 * the finest detail, which no filter has touched, back into the destination. The single-layer
 * function skips the split and pads the image instead.
 */
#include "finish/denoise.h"

#include <vector>

#include "gpu/opencl_resource.h"
#include "gpu/ops/bands.h"
#include "gpu/ops/layout.h"
#include "gpu/ops/nlm.h"
#include "support/log.h"
#include "support/timer.h"

namespace qohdr {
namespace {

constexpr int kMaxLevels = 3;
constexpr float kStrengthPerLevel = 0.3f;

struct Bands {
  ClImage low, detail;
};

// As many levels as halve both sides exactly, but at least one.
int level_count(cv::Size dims) {
  // A low bit of the OR is 0 only if it is 0 in both sides, so one remainder tests both. For 4000
  // x 3004, 3004 % 8 is 4, so three levels fail; both sides divide by 4, which leaves two.
  int levels = kMaxLevels;
  while (levels > 1 && (dims.width | dims.height) % (1 << levels) != 0) --levels;
  return levels;
}

// Splits src into two bands and denoises the low one, its own low bands first. The filter works in
// place, and its second argument is the level's strength: 1 for the finest.
template <typename Filter>
Bands split_and_filter(const ClImage& src, int levels, const Filter& filter, float strength = 1) {
  Bands bands = {{src.dims() / 2, CV_8UC1}, {src.dims(), CV_8UC1}};
  oclSplit2(src, bands.low, bands.detail);
  if (levels > 1) {
    // The coarser result replaces this level's low band before the filter runs, so each level
    // filters an image whose coarser noise is already reduced. The strengths are 1, 0.3 and 0.09
    // from the finest level down.
    const Bands coarser =
        split_and_filter(bands.low, levels - 1, filter, strength * kStrengthPerLevel);
    oclMerge2(coarser.low, coarser.detail, bands.low);
  }
  filter(bands.low, strength);
  return bands;
}

}  // namespace

void ocl_denoise(const ClImage& src, ClImage& dst, const SharedImage& mask, float h) {
  ocl_finish();
  HDR_LOGW(4, "begain ocl_denoise");
  const int levels = level_count(src.dims());
  HDR_PRINT("------- scale %d -------", levels);
  const Bands bands = split_and_filter(src, levels, [h](ClImage& low, float strength) {
    // The strength is passed both by itself and multiplied into h: h = 10 becomes 10, 3 and 0.9
    // over three levels.
    ocl_NLM_5_3_on_site(low, strength, strength * h);
  });
  if (mask) {
    oclMerge2_with_mask(bands.low, bands.detail, dst, src, *mask);
  } else {
    oclMerge2(bands.low, bands.detail, dst);
  }
  HDR_LOGW(4, "finish ocl_denoise");
}

void ocl_denoise_ll(const ClImage& src, ClImage& dst, float h, float p) {
  ocl_finish();
  HDR_LOGW(4, "begin ocl_denoise_ll");
  const Bands bands = split_and_filter(src, kMaxLevels, [h, p](ClImage& low, float strength) {
    ocl_newnlm_on_site(low, strength, strength * h, strength * p);
  });
  oclMerge2(bands.low, bands.detail, dst);
  HDR_LOGW(4, "finish ocl_denoise_ll");
}

void new_ocl_denoise(const ClImage& src, ClImage& dst, float h) {
  ocl_finish();
  HDR_LOGW(4, "begin new_ocl_denoise");
  const MyTimer timer("");
  const Bands bands = split_and_filter(src, kMaxLevels, [h](ClImage& low, float strength) {
    ocl_NLM_7_5_on_site(low, strength, strength * h);
  });
  oclMerge2(bands.low, bands.detail, dst);
  HDR_LOGW(4, "finish new_ocl_denoise");
}

void denoise_sigle_layer_8u(ClImage& image, float sigma, float h) {
  constexpr int kBorder = 4;
  // The filter runs on a copy with 4 mirrored pixels on each side, so 100 x 80 becomes 108 x 88.
  // The copy back leaves the border out and restores the original size.
  const cv::Size padded_size = image.dims() + cv::Size(2 * kBorder, 2 * kBorder);
  ClImage padded(padded_size, CV_8UC1), filtered(padded_size, CV_8UC1);
  oclCopyMakeBorder(image, padded, kBorder, cv::BORDER_REFLECT_101);
  denoise_sigle_layer_8u_core(padded, filtered, sigma, h);
  ocl_copy_rect(filtered, image, kBorder);
}

}  // namespace qohdr
