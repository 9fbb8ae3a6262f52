// The noise of a picture, as the finest level of its Gaussian pyramid shows it where the picture is
// flat: texture only adds to that level's detail, so its flattest parts hold the noise alone.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace qohdr {

// The root mean square, in grey levels, of the detail that CV_8UC1 `level0` adds to the expansion
// of `level1`, its reduction, in the flattest tenth of tiles of 32 x 32 pixels that are sampled
// evenly over it. Tiles with a clipped pixel, 0 or 255, carry no noise there and are left out. A
// picture without flat parts gives more than its noise; one without a whole unclipped tile, 0.
float finest_noise_level(const cv::Mat& level0, const cv::Mat& level1);

// The same measure in each of `bands` equal bands of grey levels, over the tiles whose mean falls
// in it, as noise often grows or shrinks with brightness; nothing for a band of too few tiles.
std::vector<std::optional<float>> finest_noise_by_brightness(const cv::Mat& level0,
                                                             const cv::Mat& level1, int bands);

}  // namespace qohdr
