#include "align/zoom/image_steps.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "image/components.h"
#include "image/lut.h"
#include "neon/color.h"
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

// Each pixel's distance along a row of a mask, `width` pixels long, to its nearest pixel of the
// mask, at most `far`, unless the row holds none: whether it does.
bool nearest_along_the_row(const uint8_t* mask, uint8_t* nearest, int width, int far) {
  if (std::all_of(mask, mask + width, [](uint8_t v) { return v == 0; })) return true;
  int distance = far;
  for (int x = 0; x < width; ++x) {
    distance = mask[x] ? 0 : std::min(distance + 1, far);
    nearest[x] = static_cast<uint8_t>(distance);
  }
  distance = far;
  for (int x = width - 1; x >= 0; --x) {
    distance = mask[x] ? 0 : std::min(distance + 1, far);
    nearest[x] = static_cast<uint8_t>(std::min<int>(nearest[x], distance));
  }
  return false;
}

// 255 into `widened` where `nearest` (above) is within `reach`.
void widen_the_row(const uint8_t* nearest, uint8_t reach, uint8_t* widened, int width) {
  QO_INDEPENDENT_ITERATIONS
  for (int x = 0; x < width; ++x) widened[x] |= nearest[x] <= reach ? 255 : 0;
}

// A mask of 0 and 255 that is no view of a larger image, dilated by `kernel`, whose rows are each
// one run of columns centred on its centre's: each pixel's distance along its row to the nearest
// pixel of the mask, and then, for each row of the kernel, whether the row that it reads from has
// one within the run's reach. That is OpenCV's dilation, byte for byte, at a cost of the kernel's
// height per pixel where OpenCV's is its area. None where the kernel or the mask is not so.
std::optional<cv::Mat> dilated_by_runs(const cv::Mat& mask, const cv::Mat& kernel) {
  constexpr int kFar = 255;  // pixels: distances beyond every run's reach are held at this
  if (mask.type() != CV_8UC1 || mask.empty() || mask.isSubmatrix() || !mask.isContinuous()) {
    return std::nullopt;
  }
  const uint8_t* pixels = mask.ptr();
  if (!std::all_of(pixels, pixels + mask.total(), [](uint8_t v) { return v == 0 || v == 255; })) {
    return std::nullopt;
  }
  const cv::Point anchor(kernel.cols / 2, kernel.rows / 2);
  struct Run {
    int dy;     // rows below the pixel, of the row that the kernel's row reads
    int reach;  // columns on either side
  };
  std::vector<Run> runs;
  for (int i = 0; i < kernel.rows; ++i) {
    const uint8_t* row = kernel.ptr(i);
    const uint8_t* end = row + kernel.cols;
    const uint8_t* first = std::find_if(row, end, [](uint8_t v) { return v != 0; });
    if (first == end) continue;
    const uint8_t* past = std::find(first, end, uint8_t{0});
    const int reach = anchor.x - static_cast<int>(first - row);
    if (std::find_if(past, end, [](uint8_t v) { return v != 0; }) != end || reach < 0 ||
        reach >= kFar || static_cast<int>(past - row) - 1 - anchor.x != reach) {
      return std::nullopt;
    }
    runs.push_back({i - anchor.y, reach});
  }
  cv::Mat nearest(mask.size(), CV_8UC1);  // pixels along the row to the mask, at most kFar
  std::vector<uint8_t> empty(mask.rows);  // rows without a pixel of the mask, which widen nothing
  in_bands(mask.size(), [&](cv::Range rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      empty[y] = nearest_along_the_row(mask.ptr(y), nearest.ptr(y), mask.cols, kFar);
    }
  });
  cv::Mat widened(mask.size(), CV_8UC1, cv::Scalar(0));
  in_bands(mask.size(), [&](cv::Range rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      for (const Run& run : runs) {
        const int from = y + run.dy;
        if (from < 0 || from >= mask.rows || empty[from]) continue;
        widen_the_row(nearest.ptr(from), static_cast<uint8_t>(run.reach), widened.ptr(y),
                      mask.cols);
      }
    }
  });
  return widened;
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

// OpenCV's dilation and erosion cost the ellipse's area for each pixel, the runs its height and two
// scans of the mask: these are the cheaper from about this wide.
constexpr int kWideByRuns = 31;  // pixels across

cv::Mat widened_by_ellipse(const cv::Mat& mask, int across) {
  const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across});
  if (across >= kWideByRuns) {
    if (std::optional<cv::Mat> widened = dilated_by_runs(mask, ellipse)) return *widened;
  }
  return made_in_bands(mask, across / 2, [&](const cv::Mat& band, cv::Mat& widened) {
    cv::dilate(band, widened, ellipse);
  });
}

cv::Mat narrowed_by_ellipse(const cv::Mat& mask, int across) {
  const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, {across, across});
  // A pixel leaves the mask where the ellipse about it reaches a pixel that the mask leaves out
  // within the image: OpenCV's erosion takes what lies beyond the image for the mask's. So the
  // narrowing is what the widening of the rest of the image leaves, byte for byte. Of a view,
  // OpenCV reads on into the larger image, which the runs do not, so a view is left to OpenCV.
  if (across >= kWideByRuns && !mask.isSubmatrix()) {
    if (std::optional<cv::Mat> widened = dilated_by_runs(~mask, ellipse)) return ~*widened;
  }
  cv::Mat narrowed;
  cv::erode(mask, narrowed, ellipse);
  return narrowed;
}

cv::Mat brightened(const cv::Mat& image, const cv::Mat& curve) {
  cv::Mat result(image.size(), CV_8UC1);
  LUT_8UC1(image, curve, result);
  return result;
}

cv::Mat luma_of_brightened_primaries(const cv::Mat& y, const cv::Mat& uv, const cv::Mat& curve) {
  return luma_of_primaries_looked_up_neon(y, uv, curve, neon::Workers::kCapture);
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

// The hull of a set is the hull of its rows' ends, so only each row's first and last pixel are
// handed on: a 12 MP mask's whole pixel list took tens of milliseconds to gather and sort.
cv::Mat convex_hull_of(const cv::Mat& mask) {
  cv::Mat hull(mask.size(), CV_8UC1, cv::Scalar(0));
  std::vector<cv::Point> row_ends, corners;
  const auto marked = [](uchar v) { return v != 0; };
  for (int y = 0; y < mask.rows; ++y) {
    const uchar* const row = mask.ptr<uchar>(y);
    const uchar* const end = row + mask.cols;
    const uchar* const first = std::find_if(row, end, marked);
    if (first == end) continue;
    const uchar* const last =
        std::find_if(std::reverse_iterator(end), std::reverse_iterator(first), marked).base() - 1;
    row_ends.emplace_back(static_cast<int>(first - row), y);
    if (last != first) row_ends.emplace_back(static_cast<int>(last - row), y);
  }
  if (row_ends.empty()) return hull;
  cv::convexHull(row_ends, corners);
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

std::vector<Region> regions_largest_first(const cv::Mat& mask) {
  return largest_regions(mask, std::numeric_limits<int>::max());
}

cv::Mat reached_within(const cv::Mat& seed, const cv::Mat& allowed) {
  cv::Mat reached = regions_touching(seed | allowed, seed);
  reached.setTo(0, seed);
  return reached;
}

cv::Mat1f mean_over(const cv::Mat& levels, const cv::Mat& mask, int side) {
  cv::Mat1f masked, weight, sum;
  levels.convertTo(masked, CV_32F);
  masked.setTo(0, ~mask);
  cv::boxFilter(mask, weight, CV_32F, {side, side}, {-1, -1}, false);
  cv::boxFilter(masked, sum, CV_32F, {side, side}, {-1, -1}, false);
  // The mask's 255s weigh the pixels it holds.
  cv::Mat1f mean = sum * 255 / cv::max(weight, 1.0f);
  mean.setTo(std::numeric_limits<float>::quiet_NaN(), weight == 0);
  return mean;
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
