// The small image steps that the far-mover search and the cut-out share: work on bands of rows side
// by side, a brightening by a curve, a mean over a window and whether one such mean is clearly the
// less, the largest region of a mask and its holes, and the rounding of a box to whole blocks of
// the chroma.
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "image/clipped.h"
#include "neon/rows.h"

namespace qohdr::zoom {

// Calls body(rows) on bands of rows that cover an image of `size`, side by side on the capture's
// workers where the image is large enough to gain by it: the two lanes of the alignment would share
// OpenCV's. What a band of an image is made of pixel by pixel, or by a blur of whole numbers, whose
// sums are exact, is the same as the whole's.
template <typename Body>
void in_bands(cv::Size size, const Body& body) {
  neon::for_each_band(
      size.height, size.area(), [&](int begin, int end) { body(cv::Range(begin, end)); },
      neon::Workers::kCapture);
}

// What `make` makes of `image`, of its size and type, where it makes each row from the rows up to
// `reach` above and below it: band by band, each made from its own rows and `reach` more on either
// side where the image has them, of which it keeps its own, so that it is the same as the whole's.
cv::Mat made_in_bands(const cv::Mat& image, int reach,
                      const std::function<void(const cv::Mat&, cv::Mat&)>& make);

// A CV_8UC1 mask closed by a square `side` pixels across, in bands.
cv::Mat closed_by_square(const cv::Mat& mask, int side);

// The same for a mask of `area` of a frame of `frame`'s size, where nothing lies beyond those of
// the mask's sides that lie on the frame's edge: a notch that opens onto such a side is closed as
// one that opens onto empty space, where OpenCV's border would close it as if the mask went on past
// the frame. Past the area's other sides, as far as the closing sees, the frame goes on.
cv::Mat closed_within_the_frame(const cv::Mat& mask, int side, cv::Rect area, cv::Size frame);

// A CV_8UC1 mask widened by an ellipse `across` pixels across, in bands.
cv::Mat widened_by_ellipse(const cv::Mat& mask, int across);

// A CV_8UC1 mask narrowed by an ellipse `across` pixels across: its inside, clear of a band along
// its rim.
cv::Mat narrowed_by_ellipse(const cv::Mat& mask, int across);

// The image's levels through a CV_8UC1 table of 256.
cv::Mat brightened(const cv::Mat& image, const cv::Mat& curve);

// The luma of a frame's primaries, each brightened by `curve`, from its luma `y` and its chroma
// `uv` (CV_8UC2 of half the size). On a saturated hue one primary reaches the curve's knee, and the
// brighter exposure's clip, long before the luma does, so the luma brightened whole lies well above
// what the brighter exposure shows there.
cv::Mat luma_of_brightened_primaries(const cv::Mat& y, const cv::Mat& uv, const cv::Mat& curve);

// The image moved by `by`, of its own size: it shows at p what `image` shows at p - by, and 0 where
// that lies beyond the image.
cv::Mat shifted(const cv::Mat& image, cv::Point by);
// `image` at p + by for each pixel p of `area`, of the area's size, and 0 where that lies beyond
// the image.
cv::Mat at_offset(const cv::Mat& image, cv::Rect area, cv::Point by);

// A connected region of a mask.
struct Region {
  cv::Mat1b mask;  // of the whole mask's size
  cv::Rect box;
  int area;  // pixels
};

// The largest region of a mask, 8-connected; none if the mask is empty.
std::optional<Region> largest_region(const cv::Mat& mask);

// Its `most` largest regions, 8-connected, largest first; of equal ones, the first found first.
std::vector<Region> largest_regions(const cv::Mat& mask, int most);

// All its regions, 8-connected, in the order of largest_regions().
std::vector<Region> regions_largest_first(const cv::Mat& mask);

// The convex hull of a CV_8UC1 mask's pixels, filled, of its size; empty where the mask is.
cv::Mat convex_hull_of(const cv::Mat& mask);

// The pixels of CV_8UC1 `allowed` that reach `seed`, of its size, through `allowed` alone,
// 8-connected: the regions of either that touch the seed, less the seed.
cv::Mat reached_within(const cv::Mat& seed, const cv::Mat& allowed);

// The mean over a window of a difference of levels, band by band: a band's blur reads the rows
// beyond it from the whole image.
cv::Mat1f blurred(const cv::Mat1f& difference, int window);

// The mean of `levels` (CV_8UC1) over the pixels of `mask` (CV_8UC1, 0 or 255) within the square
// `side` pixels across about each pixel; NaN, which passes no comparison, where the square holds
// none of the mask. The sums are exact; the mean is their quotient rounded once while 255 times
// the sum of levels stays below 2^24, over a square 16 pixels across or less, and rounded twice
// beyond.
cv::Mat1f mean_over(const cv::Mat& levels, const cv::Mat& mask, int side);

// `mean`, the blurred() `difference` before its `changed` rows changed, made the mean of the
// difference as it stands: only the rows whose window reaches those are blurred again. They come
// out as a blur of the whole gives them, as long as the window's sums are exact, as those of
// levels in whole 32nds are.
void blur_again_over(const cv::Mat1f& difference, int window, cv::Range changed, cv::Mat1f& mean);

// `at` rounded down to even, and up: where a 2x2 block of the chroma begins, at or before `at`, and
// at or after it.
inline constexpr int even_below(int at) { return at & ~1; }
inline constexpr int even_above(int at) { return (at + 1) & ~1; }

// The least box with even corners that holds `box`, so that the chroma's 2x2 blocks cover it whole.
inline cv::Rect on_whole_blocks(cv::Rect box) {
  return {cv::Point(even_below(box.x), even_below(box.y)),
          cv::Point(even_above(box.br().x), even_above(box.br().y))};
}

// Pixels across the window over which a frame's difference from what it is compared with is taken
// as a mean, at any frame size.
inline constexpr int kMeanWindow = 7;

// Pixels across the band along an outline's rim that the mean reaches into from both sides.
inline constexpr int kRim = 2 * kMeanWindow - 1;

// Levels of that mean difference above which a frame has changed from what it is compared with.
inline constexpr int kChangedMean = 16;

// Where the mean over kMeanWindow of a CV_8UC1 difference of levels exceeds kChangedMean, as
// blurred() tells it: the window's sum, exact in 16 bits, exceeds that many times its pixels. A
// CV_8UC1 mask, made band by band, each band's sums read beyond it from the whole difference.
cv::Mat changed_in_mean(const cv::Mat& difference);

// Levels of mean difference by which one placement of a frame agrees clearly better than another.
inline constexpr float kClearlyCloser = 3;

// Where the mean difference `closer` is clearly less than `than`: by kClearlyCloser levels, and to
// less than half; a CV_8UC1 mask.
cv::Mat clearly_closer(const cv::Mat1f& closer, const cv::Mat1f& than);

}  // namespace qohdr::zoom
