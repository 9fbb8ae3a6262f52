// Histograms of CV_8UC1 images, as 1 x 256 images.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// Counts bytes by value, a run at a time.
class LevelCounter {
 public:
  // Counts `count` bytes that lie `stride` bytes apart.
  void add(const uint8_t* bytes, int count, int stride = 1);
  void add(uint8_t level) { ++lanes_[0][level]; }

  cv::Mat histogram() const;  // CV_32S

 private:
  // Neighbours go to different tables: in a flat area each would wait for the one before.
  static constexpr int kLanes = 4;
  int lanes_[kLanes][256] = {};
};

// CV_32S counts. `accumulate` makes them running sums, `normalize` CV_32F shares of all pixels.
cv::Mat calc_hist_8UC1(const cv::Mat& src, bool normalize = false, bool accumulate = false);

// The counts of a continuous image, shared out over the thread pool.
// No capture calls this; only the percentile table, which its tests run, does.
cv::Mat calc_hist_8u_MT(const cv::Mat& src);

// For each fraction, the first level that holds so large a share of the pixels from `start` up,
// as an offset from `start`; 0 when there are no such pixels.
// No capture calls this; its tests do.
std::vector<uint8_t> get_hist_quantiles(const cv::Mat& img, const std::vector<float>& probs,
                                        uint8_t start);

}  // namespace qohdr
