#include "deghost/masked_mean.h"

#include <algorithm>

#include "support/check.h"

namespace qohdr {
namespace {

// For each place that a window about 0 .. length - 1 reaches, from half a window before to half a
// window after, the place that it reads: mirrored at the ends, the end itself read once.
std::vector<int> mirrored_places(int length, int window) {
  const int half = window / 2;
  std::vector<int> places;
  for (int k = -half; k < length + half; ++k) {
    places.push_back(cv::borderInterpolate(k, length, cv::BORDER_REFLECT_101));
  }
  return places;
}

}  // namespace

// A float blur sums whole levels exactly, in double, and rounds each sum over the window's area to
// float; so do these sums, pixel by pixel, where the blur took every pixel of the frame.
std::vector<cv::Vec3f> masked_means_at(const cv::Mat& levels, const cv::Mat& where, int window,
                                       const std::vector<cv::Point>& at) {
  QO_ASSERT(levels.type() == CV_8UC3 && where.type() == CV_8UC1);
  QO_ASSERT(where.size() == levels.size() && window % 2 == 1);
  const std::vector<int> rows = mirrored_places(levels.rows, window);
  const std::vector<int> cols = mirrored_places(levels.cols, window);
  const double per_pixel = 1.0 / (window * window);
  const auto blurred = [&](int sum) { return static_cast<float>(sum * per_pixel); };
  constexpr float kLeastCount = 1e-6f;  // the mean count divided by, so that no mark gives 0
  std::vector<cv::Vec3f> means;
  means.reserve(at.size());
  for (const cv::Point p : at) {
    QO_ASSERT(cv::Rect({}, levels.size()).contains(p));
    int count = 0;
    cv::Vec3i sum(0, 0, 0);
    for (int dy = 0; dy < window; ++dy) {
      const uchar* const marks = where.ptr<uchar>(rows[p.y + dy]);
      const cv::Vec3b* const row = levels.ptr<cv::Vec3b>(rows[p.y + dy]);
      for (int dx = 0; dx < window; ++dx) {
        const int from = cols[p.x + dx];
        if (marks[from] == 0) continue;
        ++count;
        sum += cv::Vec3i(row[from]);
      }
    }
    const float mean_count = std::max(blurred(count), kLeastCount);
    means.emplace_back(blurred(sum[0]) / mean_count, blurred(sum[1]) / mean_count,
                       blurred(sum[2]) / mean_count);
  }
  return means;
}

uchar capped_level(float mean, int most, int offset) {
  return cv::saturate_cast<uchar>(std::min(mean, static_cast<float>(most)) +
                                  static_cast<float>(offset));
}

}  // namespace qohdr
