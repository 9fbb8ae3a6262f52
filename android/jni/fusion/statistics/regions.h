// The fused luma is judged against the reference exposure (EV0) in a few telling regions of a
// coarse level. All images here are CV_8UC1 and of one size.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The mean levels of EV0 and of the fused luma over one region; both 0 for an empty one. As an
// anchor of a tone curve, it asks that `fused` be mapped to `ev0`.
struct RegionMeans {
  float ev0 = 0;
  float fused = 0;
};

// The highest level with more than `share` (0..1) of the pixels at or above it; -1 if there is
// none.
int top_level(const cv::Mat& image, double share);

// The lowest level with more than `share` of the pixels at or below it; 256 if there is none.
int bottom_level(const cv::Mat& image, double share);

// As above, but only the pixels from level `start` on count, in the direction of `step` (1 or -1).
int percentile_level(const cv::Mat& image, double share, int start, int step);

// The mean of `image` where `region` is not 0; 0 for an empty region.
float region_mean(const cv::Mat& image, const cv::Mat& region);

RegionMeans region_means(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& region);

// The percentiles at which the tone corrections take their anchors.
inline constexpr float kBrightPercent = 99.5f;
inline constexpr float kDarkPercent = 5;

// The pixels of a coarse level at or beside a light that even the darkest exposure `darkest`
// clips. Their levels are the light's in every exposure, and the fusion restores them from the
// darkest one: they show nothing of how the scene's highlights came out.
cv::Mat beside_clipped_lights(const cv::Mat& darkest);

// The highlights: the pixels of the darkest exposure `ev_m18` above its percentile `percent`, of
// those beside no light that it clips (all pixels when every one is).
// `ev_m10_bright`, unless null, receives the mean of `ev_m10` there.
RegionMeans getBrightRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& ev_m18,
                               const cv::Mat& ev_m10, float* ev_m10_bright, float percent);

// The means over the brightest `share` (0..1) of the pixels of `levels`, of those where `counted`
// (unless empty) is not 0: the pixels above the level at which that share is reached count whole,
// those at it in the part that fills the share. The region then holds the share however the
// histogram steps, and pixels that cross a level between two takes of a scene move the means by
// their own part, where a region cut at a level gains or loses all the pixels at it at once.
RegionMeans top_share_means(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& levels,
                            double share, const cv::Mat& counted = {});

// The highlights of getBrightRegionMap(), taken by top_share_means().
RegionMeans bright_share_means(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& darkest,
                               float percent);

// The shadows: the pixels of the brightest exposure `ev_plus` below its percentile `percent`.
RegionMeans getDartRegionMap(const cv::Mat& ev0, const cv::Mat& final, const cv::Mat& ev_plus,
                             float percent);

}  // namespace qohdr
