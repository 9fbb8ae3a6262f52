#include "tests/align/zoom_alignment.h"

#include <algorithm>
#include <array>

#include "align/local_align.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {

Aligned align(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv, int ref, float zoom,
              cv::Rect crop) {
  HdrImplementArgs args;
  args.meta.zoom = zoom;
  std::ranges::copy(std::array{crop.x, crop.y, crop.width, crop.height}, args.meta.cropSize);
  SharedImages y_clis, uv_clis;
  for (size_t i = 0; i < y.size(); ++i) {
    y_clis.push_back(std::make_shared<ClImage>(poisoned(y[0].size(), CV_8UC1)));
    uv_clis.push_back(std::make_shared<ClImage>(poisoned(uv[0].size(), CV_8UC2)));
  }
  Aligned result;
  localAlign(args).process_zoom(y, uv, y_clis, uv_clis, ref, result.global_align_failed);
  for (size_t i = 0; i < y.size(); ++i) {
    result.frames.push_back({y_clis[i]->to_mat(), uv_clis[i]->to_mat()});
  }
  return result;
}

}  // namespace qohdr::test
