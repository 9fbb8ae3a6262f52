#include "deghost/regions.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "deghost/channels.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

// The pixels of a region, in the order in which a flood from its first pixel reaches them.
using Region = std::vector<cv::Point>;

// Calls `visit` for the pixels `distance` to the left of, above, to the right of and below
// `centre`.
template <typename Visit>
void for_each_neighbour(cv::Point centre, int distance, cv::Size size, Visit visit) {
  if (centre.x >= distance) visit(cv::Point(centre.x - distance, centre.y));
  if (centre.y >= distance) visit(cv::Point(centre.x, centre.y - distance));
  if (centre.x + distance < size.width) visit(cv::Point(centre.x + distance, centre.y));
  if (centre.y + distance < size.height) visit(cv::Point(centre.x, centre.y + distance));
}

// Calls `visit` for every region of the pixels that are not 0 in `unvisited`, top to bottom.
template <typename Visit>
void for_each_region(cv::Mat_<uint8_t> unvisited, Visit visit) {
  Region region;
  const auto claim = [&](cv::Point pixel) {
    if (unvisited(pixel) == 0) return;
    unvisited(pixel) = 0;
    region.push_back(pixel);
  };
  for (int y = 0; y < unvisited.rows; ++y) {
    for (int x = 0; x < unvisited.cols; ++x) {
      if (unvisited(y, x) == 0) continue;
      region.clear();
      claim({x, y});
      for (size_t next = 0; next < region.size(); ++next) {
        for_each_neighbour(region[next], 1, unvisited.size(), claim);
      }
      visit(region);
    }
  }
}

void fill(cv::Mat& mask, const Region& region, uint8_t value) {
  for (const cv::Point pixel : region) mask.at<uint8_t>(pixel) = value;
}

// The source pixels around a hole, each once. `is_source` is changed on the way and restored.
Region sources_around(const Region& hole, cv::Mat& is_source, int radius) {
  Region sources;
  const auto collect = [&](cv::Point pixel) {
    if (is_source.at<uint8_t>(pixel) == 0) return;
    is_source.at<uint8_t>(pixel) = 0;
    sources.push_back(pixel);
  };
  for (const cv::Point pixel : hole) {
    for (int distance = 1; distance <= radius; ++distance) {
      for_each_neighbour(pixel, distance, is_source.size(), collect);
    }
  }
  fill(is_source, sources, kMarked);
  return sources;
}

// The first of the candidates whose colour is nearest to that of `pixel`. Every comparison is paid
// for from the budget, and the search ends when that is overdrawn.
cv::Point most_alike(const cv::Mat& guide, cv::Point pixel, const Region& candidates, int& budget) {
  const cv::Vec3i colour = guide.at<cv::Vec3b>(pixel);
  cv::Point best;
  int best_distance = INT_MAX;
  for (const cv::Point candidate : candidates) {
    const cv::Vec3i difference = colour - cv::Vec3i(guide.at<cv::Vec3b>(candidate));
    const int distance = difference.dot(difference);
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
    if (--budget < 0) break;
  }
  return best;
}

}  // namespace

void regions_union(cv::Mat& merged) {
  constexpr int kWeakLevel = 100;
  constexpr int kStrongLevel = 220;
  QO_ASSERT(merged.type() == CV_8UC1);
  const auto is_strong = [&](cv::Point pixel) { return merged.at<uint8_t>(pixel) > kStrongLevel; };
  for_each_region(merged > kWeakLevel, [&](const Region& region) {
    if (std::ranges::any_of(region, is_strong)) fill(merged, region, kMarked);
  });
}

void expand_mask(const cv::Mat& ev0, cv::Mat& mask, const std::vector<cv::Mat>& maps, int min_count,
                 float min_ratio) {
  constexpr int kDecisiveGhostPixels = 100;
  QO_ASSERT(ev0.size() == mask.size());
  QO_ASSERT(ev0.type() == CV_8UC3 && mask.type() == CV_8UC1);
  QO_ASSERT(maps.size() >= 3 && maps[0].size() == mask.size() && maps[0].type() == CV_8UC1);
  const auto is_ghost = [&](cv::Point pixel) { return mask.at<uint8_t>(pixel) == 0; };
  for_each_region(maps[0] | maps[1] | maps[2], [&](const Region& region) {
    const auto ghosts = std::ranges::count_if(region, is_ghost);
    const float ratio = static_cast<float>(ghosts) / static_cast<float>(region.size());
    if (ghosts >= kDecisiveGhostPixels || (ghosts >= min_count && ratio >= min_ratio)) {
      fill(mask, region, 0);
    }
  });
}

void myinpaint(cv::Mat& src_dark, const cv::Mat& src_light, const cv::Mat& mask, int radius) {
  constexpr int kComparisonBudget = 3'000'000;
  check_bgr_pair(src_dark, src_light);
  QO_ASSERT(mask.size() == src_dark.size() && mask.type() == CV_8UC1);
  cv::Mat is_source = mask == kMarked;
  int budget = kComparisonBudget;
  for_each_region(mask == 0, [&](const Region& hole) {
    const Region sources = sources_around(hole, is_source, radius);
    for (const cv::Point pixel : hole) {
      if (budget < 0) return;
      if (sources.empty()) {
        HDR_LOGD("Inpainting empty boundary!");
        continue;
      }
      const cv::Point source = most_alike(src_light, pixel, sources, budget);
      src_dark.at<cv::Vec3b>(pixel) = src_dark.at<cv::Vec3b>(source);
    }
  });
  HDR_LOGD("CCCCCCCOUNT %d", budget);
}

}  // namespace qohdr
