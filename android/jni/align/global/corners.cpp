#include "align/global/corners.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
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

// The top left corner of area (i, j) of an image split into `areas`.
cv::Point area_origin(int i, int j, cv::Size areas, cv::Size image) {
  return {i * image.width / areas.width, j * image.height / areas.height};
}

// Whether any of the `corners` lies in `area`.
bool has_corner_in(const Corners& corners, cv::Rect area) {
  return std::ranges::any_of(corners, [&](const CornerPoint& c) {
    return area.contains({c.x, c.y});
  });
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

  Corners selection;
  for (int j = 0; j < areas.height; ++j) {
    for (int i = 0; i < areas.width; ++i) {
      const cv::Rect area(area_origin(i, j, areas, image), area_origin(i + 1, j + 1, areas, image));
      const Corners best = spaced_corners(all, area, min_distance, std::max(max_per_area, 1));
      selection.insert(selection.end(), best.begin(), best.end());
    }
  }

  // Corners can still crowd one another across the boundary of two areas.
  sort_best_first(selection);
  return spaced_corners(selection, {{}, image}, min_distance, selection.size());
}

Corners detect_align_corners(const GLOBAL_ALIGN_PARA& params, const cv::Mat& reduced,
                             bool for_brighter_frame) {
  constexpr int kNearlySaturated = 240;  // mean grey level around a corner
  cv::Mat1b surroundings;
  cv::blur(reduced, surroundings, {7, 7});
  const auto unsaturated_corners = [&](int threshold) {
    std::vector<cv::KeyPoint> keypoints = fast_corners_blurred(reduced, threshold);
    std::erase_if(keypoints, [&](const cv::KeyPoint& k) {
      return surroundings(static_cast<int>(k.pt.y), static_cast<int>(k.pt.x)) >= kNearlySaturated;
    });
    return keypoints;
  };
  const cv::Size areas(params.area_num_in_width, params.area_num_in_height);
  Corners corners =
      select_corners_on_grid(unsaturated_corners(params.cp_thre), params.max_cp_num_per_area, areas,
                             params.cp_min_distance, reduced.size());

  // A shadow that the reference shows nearly black has no corner at the threshold, yet a brighter
  // frame shows it well. Without blocks there the homography is extrapolated over it, and lands
  // that frame up to a pixel or two away at the edge of the picture. So for a brighter frame, an
  // area without corners takes those of a third of the threshold.
  std::vector<cv::Rect> empty;
  for (int j = 0; for_brighter_frame && j < areas.height; ++j) {
    for (int i = 0; i < areas.width; ++i) {
      const cv::Rect area(area_origin(i, j, areas, reduced.size()),
                          area_origin(i + 1, j + 1, areas, reduced.size()));
      if (!has_corner_in(corners, area)) empty.push_back(area);
    }
  }
  if (!empty.empty()) {
    const int faint_threshold = (params.cp_thre + 2) / 3;  // a third, rounded up
    const std::vector<cv::KeyPoint> faint = unsaturated_corners(faint_threshold);
    for (const cv::Rect& area : empty) {
      std::vector<cv::KeyPoint> inside;
      std::ranges::copy_if(faint, std::back_inserter(inside),
                           [&](const cv::KeyPoint& k) { return area.contains(cv::Point(k.pt)); });
      const Corners best = select_corners_on_grid(inside, params.max_cp_num_per_area, {1, 1},
                                                  params.cp_min_distance, reduced.size());
      corners.insert(corners.end(), best.begin(), best.end());
    }
  }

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
