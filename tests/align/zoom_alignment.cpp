#include "tests/align/zoom_alignment.h"

#include <algorithm>
#include <array>

#include "align/local_align.h"
#include "tests/support/gpu_fixture.h"

namespace qohdr::test {

namespace {

// Runs `entry` on the frames' images, poisoned first, and reads them back.
template <typename Entry>
Aligned aligned_by(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv, Entry entry) {
  SharedImages y_clis, uv_clis;
  for (size_t i = 0; i < y.size(); ++i) {
    y_clis.push_back(std::make_shared<ClImage>(poisoned(y[0].size(), CV_8UC1)));
    uv_clis.push_back(std::make_shared<ClImage>(poisoned(uv[0].size(), CV_8UC2)));
  }
  Aligned result;
  entry(y_clis, uv_clis, result.global_align_failed);
  for (size_t i = 0; i < y.size(); ++i) {
    result.frames.push_back({y_clis[i]->to_mat(), uv_clis[i]->to_mat()});
  }
  return result;
}

}  // namespace

Aligned align(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv, int ref, float zoom,
              cv::Rect crop) {
  HdrImplementArgs args;
  args.meta.zoom = zoom;
  std::ranges::copy(std::array{crop.x, crop.y, crop.width, crop.height}, args.meta.cropSize);
  return aligned_by(y, uv,
                    [&](const SharedImages& y_clis, const SharedImages& uv_clis, bool& failed) {
                      localAlign(args).process_zoom(y, uv, y_clis, uv_clis, ref, failed);
                    });
}

Aligned align_about_middle(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv,
                           cv::Mat* untrusted_dark_cells) {
  HdrImplementArgs args;
  args.meta.config.camera_id = REAR_CAMERA1;
  return aligned_by(y, uv,
                    [&](const SharedImages& y_clis, const SharedImages& uv_clis, bool& failed) {
                      int ghost = 0;
                      localAlign(args).process(y, uv, y_clis, uv_clis, 1, failed, ghost, nullptr,
                                               untrusted_dark_cells);
                    });
}

Aligned align_as_a_chain(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv) {
  const HdrImplementArgs args;
  return aligned_by(y, uv,
                    [&](const SharedImages& y_clis, const SharedImages& uv_clis, bool& failed) {
                      int ghost = 0;
                      localAlign(args).process(y, uv, y_clis, uv_clis, 2, failed, ghost);
                    });
}

Aligned align_low_light(const std::vector<cv::Mat>& y, const std::vector<cv::Mat>& uv, int ref,
                        cv::Mat* untrusted_dark_cells) {
  const HdrImplementArgs args;
  return aligned_by(y, uv,
                    [&](const SharedImages& y_clis, const SharedImages& uv_clis, bool& failed) {
                      bool global_ok = false;
                      localAlign(args).process_ll_v2(y, uv, y_clis, uv_clis, ref, global_ok,
                                                     untrusted_dark_cells);
                      failed = !global_ok;
                    });
}

}  // namespace qohdr::test
