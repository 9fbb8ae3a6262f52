#include "deghost/thin_runs.h"

#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "deghost/weight_ramp.h"
#include "support/check.h"

namespace qohdr {

cv::Mat with_thin_runs(const cv::Mat& repair, const cv::Mat& frame, const cv::Mat& predicted) {
  constexpr int kFar = 40;       // levels of luma; still pixels differ by 12 at most
  constexpr int kLeastRun = 16;  // pixels at a quarter of the size, 64 of the frame's in a line
  QO_ASSERT(frame.size() == predicted.size() && frame.type() == CV_8UC1 &&
            predicted.type() == CV_8UC1);
  cv::Mat difference;
  cv::absdiff(frame, predicted, difference);
  const cv::Mat far = difference > kFar;
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(far, labels, stats, centroids, 8, CV_32S);
  std::vector<uint8_t> weight_of(count, 0);
  bool any = false;
  for (int label = 1; label < count; ++label) {
    if (stats.at<int>(label, cv::CC_STAT_AREA) < kLeastRun) continue;
    weight_of[label] = kFullWeight;
    any = true;
  }
  if (!any) return repair;
  cv::Mat runs(far.size(), CV_8UC1);
  for (int y = 0; y < runs.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    uint8_t* weight = runs.ptr<uint8_t>(y);
    for (int x = 0; x < runs.cols; ++x) weight[x] = weight_of[label[x]];
  }
  // The run's own edge, which the binning shares with what lies beside it, is repaired too.
  cv::dilate(runs, runs, cv::Mat());
  cv::Mat finer;
  cv::resize(repair, finer, runs.size(), 0, 0, cv::INTER_LINEAR);
  return cv::max(finer, runs);
}

}  // namespace qohdr
