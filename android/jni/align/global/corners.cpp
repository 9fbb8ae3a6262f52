#include "align/global/corners.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace qohdr {
namespace {

using Corners = std::vector<CornerPoint>;

void sort_best_first(Corners& corners) {
  std::ranges::stable_sort(corners, std::greater(), &CornerPoint::score);
}

bool are_close(const CornerPoint& a, const CornerPoint& b, int64_t distance) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy <= distance * distance;
}

// Of the `sorted` corners in `area`, the first `quota` that are not close to an earlier choice.
Corners spaced_corners(const Corners& sorted, cv::Rect area, int min_distance, size_t quota) {
  Corners chosen;
  for (const CornerPoint& corner : sorted) {
    if (corner.score < 1 || !area.contains({corner.x, corner.y})) continue;
    const auto crowds = [&](const CornerPoint& c) { return are_close(c, corner, min_distance); };
    if (std::ranges::any_of(chosen, crowds)) continue;
    chosen.push_back(corner);
    if (chosen.size() >= quota) break;
  }
  return chosen;
}

}  // namespace

std::vector<cv::KeyPoint> fast_corners_blurred(const cv::Mat& image, int threshold) {
  cv::Mat blurred;
  cv::blur(image, blurred, {3, 3});
  std::vector<cv::KeyPoint> keypoints;
  cv::FAST(blurred, keypoints, threshold, /*nonmaxSuppression=*/true);
  return keypoints;
}

Corners select_corners_on_grid(const std::vector<cv::KeyPoint>& keypoints, int max_per_area,
                               cv::Size areas, int min_distance, cv::Size image) {
  Corners all;
  for (const cv::KeyPoint& k : keypoints) {
    all.push_back(
        {static_cast<int>(k.pt.x), static_cast<int>(k.pt.y), static_cast<int>(k.response)});
  }
  sort_best_first(all);

  const auto area_origin = [&](int i, int j) {
    return cv::Point(i * image.width / areas.width, j * image.height / areas.height);
  };
  Corners selection;
  for (int j = 0; j < areas.height; ++j) {
    for (int i = 0; i < areas.width; ++i) {
      const cv::Rect area(area_origin(i, j), area_origin(i + 1, j + 1));
      const Corners best = spaced_corners(all, area, min_distance, std::max(max_per_area, 1));
      selection.insert(selection.end(), best.begin(), best.end());
    }
  }

  // Corners can still crowd one another across the boundary of two areas.
  sort_best_first(selection);
  return spaced_corners(selection, {{}, image}, min_distance, selection.size());
}

Corners detect_align_corners(const GLOBAL_ALIGN_PARA& params, const cv::Mat& reduced) {
  constexpr int kNearlySaturated = 240;  // mean grey level around a corner
  std::vector<cv::KeyPoint> keypoints = fast_corners_blurred(reduced, params.cp_thre);
  cv::Mat1b surroundings;
  cv::blur(reduced, surroundings, {7, 7});
  std::erase_if(keypoints, [&](const cv::KeyPoint& k) {
    return surroundings(static_cast<int>(k.pt.y), static_cast<int>(k.pt.x)) >= kNearlySaturated;
  });

  Corners corners = select_corners_on_grid(keypoints, params.max_cp_num_per_area,
                                           {params.area_num_in_width, params.area_num_in_height},
                                           params.cp_min_distance, reduced.size());
  const int factor = params.resize_factor;
  for (CornerPoint& corner : corners) {
    corner.x = corner.x * factor + factor / 2;
    corner.y = corner.y * factor + factor / 2;
  }
  return corners;
}

void remove_border_corners(Corners& corners, int margin, cv::Size image) {
  std::erase_if(corners, [&](const CornerPoint& c) {
    return c.x <= margin || c.x > image.width - margin || c.y <= margin ||
           c.y > image.height - margin;
  });
}

}  // namespace qohdr
