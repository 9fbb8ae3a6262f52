#include "align/zoom/alike_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "neon/rows.h"

namespace qohdr::zoom {

void taken_from_the_alike(cv::Mat& values, const cv::Mat& drawn, const Looks& looks,
                          const cv::Mat& nearest, int near) {
  // Within no cells no lender lies, and the weight by distance below would divide by a spread of
  // none.
  if (near <= 0) return;
  const float nearness = near / 2.0f;  // cells: the spread of the weight by distance
  constexpr float kAloneWeight = 1;    // of lenders, against which the nearest cells' value holds
  // The weight by distance, by the square of the cells apart.
  std::vector<float> by_distance(near * near + 1);
  for (int apart = 0; apart <= near * near; ++apart) {
    by_distance[apart] = std::exp(-static_cast<float>(apart) / (2 * nearness * nearness));
  }
  const int channels = values.channels();
  const auto take_rows = [&](int begin, int end) {
    std::vector<float> sum(channels);
    for (int y = begin; y < end; ++y) {
      for (int x = 0; x < values.cols; ++x) {
        if (!drawn.at<uint8_t>(y, x)) continue;
        const cv::Vec3f& look = looks.means.at<cv::Vec3f>(y, x);
        const float taken =
            looks.plain.at<float>(y, x) * (1 - alike_by(nearest.at<cv::Vec3f>(y, x) - look));
        if (taken == 0) continue;
        std::fill(sum.begin(), sum.end(), 0.0f);
        float weight = 0;
        for (int v = std::max(0, y - near); v <= std::min(values.rows - 1, y + near); ++v) {
          // A lender's value is never drawn on, so it lends what it had whatever was taken before.
          const uint8_t* drawn_on = drawn.ptr<uint8_t>(v);
          const float* lent = values.ptr<float>(v);
          const cv::Vec3f* their_looks = looks.means.ptr<cv::Vec3f>(v);
          for (int u = std::max(0, x - near); u <= std::min(values.cols - 1, x + near); ++u) {
            const int apart = (u - x) * (u - x) + (v - y) * (v - y);
            if (drawn_on[u] || apart > near * near) continue;
            const float w = by_distance[apart] * alike_by(their_looks[u] - look);
            for (int k = 0; k < channels; ++k) sum[k] += w * lent[u * channels + k];
            weight += w;
          }
        }
        if (weight <= 0) continue;
        const float share = taken * weight / (weight + kAloneWeight);
        float* own = values.ptr<float>(y) + x * channels;
        for (int k = 0; k < channels; ++k) own[k] += share * (sum[k] / weight - own[k]);
      }
    }
  };
  // A drawn cell reads only lenders, which are never drawn on, and writes only itself: the rows
  // are shared out in bands, and each cell comes out as it would one by one.
  constexpr int kRowsABand = 4;  // of cells
  neon::side_by_side_bands(values.rows, (values.rows + kRowsABand - 1) / kRowsABand, take_rows);
}

}  // namespace qohdr::zoom
