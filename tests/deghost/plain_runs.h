// The bright repair's thin-run rule written plainly with OpenCV's labelling: the yardstick that the
// rule's own search for runs is held to, in its tests for the map and in its benchmark for time.
#pragma once

#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "deghost/weight_ramp.h"

namespace qohdr::test {

// Every 8-connected run of at least 16 pixels that differ by more than 40 levels, grown by a pixel,
// over the repair brought to the finer size; the repair itself where there is none.
inline cv::Mat plainly_with_runs(const cv::Mat& repair, const cv::Mat& frame,
                                 const cv::Mat& predicted) {
  constexpr int kFar = 40;       // levels
  constexpr int kLeastRun = 16;  // pixels
  cv::Mat difference;
  cv::absdiff(frame, predicted, difference);
  cv::Mat labels, stats, centroids;
  const int count =
      cv::connectedComponentsWithStats(difference > kFar, labels, stats, centroids, 8, CV_32S);
  std::vector<uint8_t> weight_of(count, 0);
  bool any = false;
  for (int label = 1; label < count; ++label) {
    if (stats.at<int>(label, cv::CC_STAT_AREA) < kLeastRun) continue;
    weight_of[label] = kFullWeight;
    any = true;
  }
  if (!any) return repair;
  cv::Mat runs(frame.size(), CV_8UC1);
  for (int y = 0; y < runs.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    uint8_t* weight = runs.ptr<uint8_t>(y);
    for (int x = 0; x < runs.cols; ++x) weight[x] = weight_of[label[x]];
  }
  cv::dilate(runs, runs, cv::Mat());
  cv::Mat finer;
  cv::resize(repair, finer, runs.size(), 0, 0, cv::INTER_LINEAR);
  return cv::max(finer, runs);
}

}  // namespace qohdr::test
