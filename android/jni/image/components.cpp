/*
 * Splits masks into connected regions and picks, clears or repaints whole regions. Two notions of
 * connection are in use: find_connected_components(), and remove_small_blobs() through it, join
 * pixels only along their sides, while regions_touching() and regions_where() also join them at
 * corners. The latter two label the mask, decide on a value for each label and let
 * painted_by_label() write the result.
 */
#include "image/components.h"

#include <opencv2/imgproc.hpp>
#include <vector>

#include "support/check.h"

namespace qohdr {
namespace {

// Moves the seed's component out of `remaining`. The list of points is its own queue.
std::vector<cv::Point> take_component(cv::Mat_<uint8_t>& remaining, cv::Point seed) {
  const cv::Rect image({}, remaining.size());
  std::vector<cv::Point> points;
  const auto take = [&](cv::Point point) {
    if (!image.contains(point) || !remaining(point)) return;
    // Cleared on entering the list, not when its neighbours are visited; otherwise a pixel reached
    // from two sides would be listed twice.
    remaining(point) = 0;
    points.push_back(point);
  };
  take(seed);
  for (size_t next = 0; next < points.size(); ++next) {
    // A copy, since take() may grow the list and move its elements.
    const auto [x, y] = points[next];
    take({x, y + 1});
    take({x, y - 1});
    take({x - 1, y});
    take({x + 1, y});
  }
  return points;
}

}  // namespace

void find_connected_components(const cv::Mat& mask,
                               std::vector<std::vector<cv::Point>>& components) {
  QO_ASSERT(mask.type() == CV_8UC1);
  components.clear();
  // take_component() erases what it finds, so it works on a copy and the caller's mask survives.
  cv::Mat_<uint8_t> remaining = mask.clone();
  for (int y = 0; y < remaining.rows; ++y) {
    for (int x = 0; x < remaining.cols; ++x) {
      if (remaining(y, x)) components.push_back(take_component(remaining, {x, y}));
    }
  }
}

// The limit is inclusive: with max_size 4, a blob of 4 pixels goes and one of 5 stays. Two pixels
// that touch only at a corner are two blobs of 1.
void remove_small_blobs(cv::Mat& mask, int max_size) {
  std::vector<std::vector<cv::Point>> components;
  find_connected_components(mask, components);
  for (const auto& component : components) {
    if (std::ssize(component) > max_size) continue;
    for (cv::Point point : component) mask.at<uint8_t>(point) = 0;
  }
}

// The added frame links all background that reaches the border, so one fill from the corner
// removes it and leaves the holes. The mask must hold only 0 and 255: the fill takes only values
// equal to its seed's, and an inverted 1 is 254, which would remain as a hole.
cv::Mat holes_of(const cv::Mat& mask) {
  cv::Mat outside;
  cv::copyMakeBorder(~mask, outside, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(255));
  cv::floodFill(outside, {0, 0}, cv::Scalar(0));
  return outside(cv::Rect({1, 1}, mask.size())) > 0;
}

cv::Mat regions_touching(const cv::Mat& mask, const cv::Mat& seed) {
  QO_ASSERT(mask.type() == CV_8UC1 && seed.type() == CV_8UC1 && seed.size() == mask.size());
  cv::Mat labels;
  const int count = cv::connectedComponents(mask, labels, 8, CV_32S);
  // The count includes the background, label 0, whose entry stays 0.
  std::vector<uint8_t> touched(count, 0);
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* s = seed.ptr<uint8_t>(y);
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (s[x] && l[x] > 0) touched[l[x]] = 255;
    }
  }
  return painted_by_label(labels, touched);
}

cv::Mat regions_where(const cv::Mat& mask, const cv::Mat& counted, const cv::Mat& marked,
                      const std::function<bool(int counted, int marked)>& holds) {
  QO_ASSERT(mask.type() == CV_8UC1 && counted.type() == CV_8UC1 && marked.type() == CV_8UC1);
  QO_ASSERT(counted.size() == mask.size() && marked.size() == mask.size());
  cv::Mat labels;
  const int count = cv::connectedComponents(mask, labels, 8, CV_32S);
  std::vector<int> in_counted(count, 0), in_marked(count, 0);
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    const uint8_t* counts = counted.ptr<uint8_t>(y);
    const uint8_t* marks = marked.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (label[x] == 0 || !counts[x]) continue;
      ++in_counted[label[x]];
      if (marks[x]) ++in_marked[label[x]];
    }
  }
  std::vector<uint8_t> chosen(count, 0);
  for (int k = 1; k < count; ++k) {
    // Asked once for every region, so `holds` must cope with a count of 0. With 6 pixels counted,
    // 2 of them marked, and another marked but not counted, it is given 6 and 2.
    if (holds(in_counted[k], in_marked[k])) chosen[k] = 255;
  }
  return painted_by_label(labels, chosen);
}

cv::Mat painted_by_label(const cv::Mat& labels, const std::vector<uint8_t>& values) {
  QO_ASSERT(labels.type() == CV_32SC1);
  cv::Mat painted(labels.size(), CV_8UC1);
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uint8_t* p = painted.ptr<uint8_t>(y);
    // Labels index `values` unchecked, so it needs an entry for each label, background included.
    for (int x = 0; x < labels.cols; ++x) p[x] = values[l[x]];
  }
  return painted;
}

}  // namespace qohdr
