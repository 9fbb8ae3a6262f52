#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace qohdr {

// Small copies of the frames that deghosting and fusion share, one entry per frame.
struct HDRData {
  std::vector<cv::Mat> YUV_bin4;  // NV12, binned by 4; filled by deghosting

  // CV_8UC1 luma at a quarter and an eighth of the frame's size; filled by the fusion.
  std::vector<cv::Mat> y_bin4;
  std::vector<cv::Mat> y_bin8;
};

}  // namespace qohdr
