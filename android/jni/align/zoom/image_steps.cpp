#include "align/zoom/image_steps.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "image/components.h"
#include "image/lut.h"
#include "support/check.h"

namespace qohdr::zoom {
namespace {

// The mean over a window of `difference`, which may be a band of a larger image, into `mean` of
// its size.
void blur_into(const cv::Mat1f& difference, int window, cv::Mat1f& mean) {
  in_bands(difference.size(), [&](cv::Range rows) {
    cv::Mat1f band = mean.rowRange(rows);
    cv::blur(difference.rowRange(rows), band, {window, window});
  });
}

}  // namespace

cv::Mat made_in_bands(const cv::Mat& image, int reach,
                      const std::function<void(const cv::Mat&, cv::Mat&)>& make) {
  cv::Mat result(image.size(), image.type());
  const size_t row_elements = image.cols * image.channels();
  if (image.empty() || image.total() * image.channels() < neon::kMinBandedElements) {
    make(image, result);
    return result;
  }
  // The rows beyond a band are made twice, so a band is several times as tall as they are.
  const int band_rows =
      std::max(static_cast<int>(neon::kBandElements / row_elements) + 1, 4 * reach);
  neon::side_by_side_bands(
      image.rows, (image.rows + band_rows - 1) / band_rows, [&](int begin, int end) {
        const int from = std::max(begin - reach, 0);
        const int to = std::min(end + reach, image.rows);
        cv::Mat made;
        make(image.rowRange(from, to), made);
        made.rowRange(begin - from, end - from).copyTo(result.rowRange(begin, end));
      });
  return result;
}

cv::Mat closed_by_square(const cv::Mat& mask, int side) {
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {side, side});
  // Its widening, then its narrowing, each reaches half the side.
  return made_in_bands(mask, 2 * (side / 2), [&](const cv::Mat& band, cv::Mat& closed) {
    cv::morphologyEx(band, closed, cv::MORPH_CLOSE, square);
  });
}

cv::Mat closed_within_the_frame(const cv::Mat& mask, int side, cv::Rect area, cv::Size frame) {
  // The closing reaches this far, so beyond it the empty space changes nothing.
  const int reach = 2 * (side / 2);
  const int top = area.y <= 0 ? reach : 0;
  const int left = area.x <= 0 ? reach : 0;
  const int bottom = area.br().y >= frame.height ? reach : 0;
  const int right = area.br().x >= frame.width ? reach : 0;
  cv::Mat padded;
  cv::copyMakeBorder(mask, padded, top, bottom, left, right, cv::BORDER_CONSTANT, cv::Scalar(0));
  return closed_by_square(padded, side)(cv::Rect({left, top}, mask.size())).clone();
}

cv::Mat widened_by_ellipse(const cv::Mat& mask, int across) {
  const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across});
  return made_in_bands(mask, across / 2, [&](const cv::Mat& band, cv::Mat& widened) {
    cv::dilate(band, widened, ellipse);
  });
}

cv::Mat narrowed_by_ellipse(const cv::Mat& mask, int across) {
  cv::Mat narrowed;
  cv::erode(mask, narrowed, cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across}));
  return narrowed;
}

cv::Mat brightened(const cv::Mat& image, const cv::Mat& curve) {
  cv::Mat result(image.size(), CV_8UC1);
  LUT_8UC1(image, curve, result);
  return result;
}

cv::Mat shifted(const cv::Mat& image, cv::Point by) {
  return at_offset(image, cv::Rect({}, image.size()), -by);
}

cv::Mat at_offset(const cv::Mat& image, cv::Rect area, cv::Point by) {
  cv::Mat moved(area.size(), image.type(), cv::Scalar(0));
  const cv::Rect from = (area + by) & cv::Rect({}, image.size());
  if (!from.empty()) image(from).copyTo(moved(from - by - area.tl()));
  return moved;
}

std::optional<Region> largest_region(const cv::Mat& mask) {
  std::vector<Region> regions = largest_regions(mask, 1);
  if (regions.empty()) return {};
  return std::move(regions.front());
}

cv::Mat convex_hull_of(const cv::Mat& mask) {
  cv::Mat hull(mask.size(), CV_8UC1, cv::Scalar(0));
  std::vector<cv::Point> pixels, corners;
  cv::findNonZero(mask, pixels);
  if (pixels.empty()) return hull;
  cv::convexHull(pixels, corners);
  cv::fillConvexPoly(hull, corners, cv::Scalar(255));
  return hull;
}

std::vector<Region> largest_regions(const cv::Mat& mask, int most) {
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  const auto area = [&](int k) { return stats.at<int>(k, cv::CC_STAT_AREA); };
  std::vector<int> order;
  for (int k = 1; k < count; ++k) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });
  if (std::ssize(order) > most) order.resize(std::max(most, 0));
  std::vector<Region> regions;
  for (const int k : order) {
    cv::Mat1b region(labels.size());
    in_bands(labels.size(), [&](cv::Range rows) {
      cv::Mat band = region.rowRange(rows);
      cv::compare(labels.rowRange(rows), k, band, cv::CMP_EQ);
    });
    regions.push_back({region,
                       {stats.at<int>(k, cv::CC_STAT_LEFT), stats.at<int>(k, cv::CC_STAT_TOP),
                        stats.at<int>(k, cv::CC_STAT_WIDTH), stats.at<int>(k, cv::CC_STAT_HEIGHT)},
                       area(k)});
  }
  return regions;
}

cv::Mat reached_within(const cv::Mat& seed, const cv::Mat& allowed) {
  cv::Mat reached = regions_touching(seed | allowed, seed);
  reached.setTo(0, seed);
  return reached;
}

cv::Mat1f blurred(const cv::Mat1f& difference, int window) {
  cv::Mat1f result(difference.size());
  blur_into(difference, window, result);
  return result;
}

cv::Mat changed_in_mean(const cv::Mat& difference) {
  QO_ASSERT(difference.type() == CV_8UC1);
  constexpr int kMostInTheWindow = kChangedMean * kMeanWindow * kMeanWindow;
  cv::Mat1w sums(difference.size());
  in_bands(difference.size(), [&](cv::Range rows) {
    cv::Mat band = sums.rowRange(rows);
    cv::boxFilter(difference.rowRange(rows), band, CV_16U, {kMeanWindow, kMeanWindow}, {-1, -1},
                  /*normalize=*/false);
  });
  return sums > kMostInTheWindow;
}

void blur_again_over(const cv::Mat1f& difference, int window, cv::Range changed, cv::Mat1f& mean) {
  if (changed.empty()) return;
  const cv::Range rows(std::max(changed.start - window / 2, 0),
                       std::min(changed.end + window / 2, difference.rows));
  cv::Mat1f again = mean.rowRange(rows);
  blur_into(difference.rowRange(rows), window, again);
}

cv::Mat clearly_closer(const cv::Mat1f& closer, const cv::Mat1f& than) {
  return (closer + kClearlyCloser < than) & (2 * closer < than);
}

}  // namespace qohdr::zoom
