// Tone curves that map one exposure's brightness onto another's, by matching their cumulative
// histograms. A curve is a 1 x 256 CV_8U table: entry i is the target level for source level i.
// `brighten` says that the target is the brighter image.
#pragma once

#include <opencv2/core.hpp>

namespace qohdr {

// The margin, in pixels, that callers leave out because alignment may have emptied it.
inline constexpr int kCurveBorder = 12;

// That margin for a fit on an image of `size`, or none where the margin would leave nothing: an
// empty count gives a curve that maps every level of a darker target to black.
int curve_border(cv::Size size);

// From two histograms of 256 CV_32S counts. Note that the source comes first here.
void get_curve_from_hists(const cv::Mat& src_hist, const cv::Mat& target_hist, cv::Mat& curve,
                          bool brighten);

// From two 8-bit images of one size, less a margin. All channels are counted together.
void get_curve(const cv::Mat& target_img, const cv::Mat& src_img, cv::Mat& curve, bool brighten,
               int border = kCurveBorder);

// Tries margins of 20, 30 and 40 pixels, and keeps the curve that maps the whole image best.
void get_curve_search(const cv::Mat& target_img, const cv::Mat& src_img, cv::Mat& curve,
                      bool brighten);

// The gain from source to target where the target is at level 250. Always finite.
float get_slope(const cv::Mat& target_img, const cv::Mat& src_img, int border = kCurveBorder);

}  // namespace qohdr
