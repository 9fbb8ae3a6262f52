/*
 * Counts the levels of 8-bit images and derives running sums, shares and quantiles from the
 * counts. LevelCounter does the counting for both histogram functions, one of which gives each
 * pool task a counter of its own and adds up the results.
 */
#include "image/histogram.h"

#include <algorithm>
#include <numeric>

#include "image/distribution.h"
#include "image/level_curve.h"
#include "support/check.h"
#include "support/thread_pool.h"

namespace qohdr {

void LevelCounter::add(const uint8_t* bytes, int count, int stride) {
  ptrdiff_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    // A count of 10 takes two rounds over the four tables, and the loop below puts the last 2
    // bytes in table 0. histogram() adds the tables up, so the split doesn't show.
    for (int lane = 0; lane < kLanes; ++lane) ++lanes_[lane][bytes[(i + lane) * stride]];
  }
  for (; i < count; ++i) add(bytes[i * stride]);
}

cv::Mat LevelCounter::histogram() const {
  cv::Mat_<int> hist(1, 256, 0);
  for (const auto& lane : lanes_) {
    for (int level = 0; level < 256; ++level) hist(level) += lane[level];
  }
  return hist;
}

cv::Mat calc_hist_8UC1(const cv::Mat& src, bool normalize, bool accumulate) {
  QO_ASSERT(src.type() == CV_8UC1);
  LevelCounter counter;
  for (int y = 0; y < src.rows; ++y) counter.add(src.ptr(y), src.cols);
  cv::Mat hist = counter.histogram();
  // Sums while the counts are still integers, so the sums are exact and the last share comes out
  // as 1.
  if (accumulate) std::partial_sum(hist.begin<int>(), hist.end<int>(), hist.begin<int>());
  // The minimum of 1 avoids dividing by zero for an empty image.
  if (normalize) hist.convertTo(hist, CV_32F, 1.0 / std::max<size_t>(src.total(), 1));
  return hist;
}

cv::Mat calc_hist_8u_MT(const cv::Mat& src) {
  constexpr int kPieces = 200;
  QO_ASSERT(src.type() == CV_8UC1);
  // The pieces are cut by plain offsets from src.data, which would run into row padding otherwise.
  QO_ASSERT(src.empty() || src.isContinuous());
  const int pixels = static_cast<int>(src.total());
  const int chunk = pixels / kPieces;

  std::vector<cv::Mat> partial(kPieces);
  TaskGroup tasks;
  for (int i = 0; i < kPieces; ++i) {
    tasks.run([&, i] {
      LevelCounter counter;
      // The last piece also takes the remainder: 1050 pixels make chunks of 5, and the last piece
      // counts 55. Below 200 pixels it counts them all.
      counter.add(src.data + i * chunk, i + 1 < kPieces ? chunk : pixels - i * chunk);
      // Each task writes only its own entry, and the entries are read after the wait.
      partial[i] = counter.histogram();
    });
  }
  tasks.wait(/*help=*/true);

  cv::Mat hist = cv::Mat::zeros(1, 256, CV_32S);
  for (const cv::Mat& part : partial) hist += part;
  return hist;
}

std::vector<uint8_t> get_hist_quantiles(const cv::Mat& img, const std::vector<float>& probs,
                                        uint8_t start) {
  LevelCurve counts = to_level_curve(calc_hist_8UC1(img));
  const std::span<float> shares = std::span(counts).subspan(start);
  accumulate_bins(shares);
  const float total = shares.back();
  // Must precede the division, which would otherwise be 0 / 0.
  if (total == 0) return std::vector<uint8_t>(probs.size(), 0);
  for (float& share : shares) share /= total;

  std::vector<uint8_t> offsets;
  for (float fraction : probs) {
    // Searching up to the last bin but one makes the last level the answer for a fraction that no
    // share reaches, so the offset fits 8 bits. Shares of 0.2, 0.5 and 1 give offset 1 for 0.5.
    offsets.push_back(std::lower_bound(shares.begin(), shares.end() - 1, fraction) -
                      shares.begin());
  }
  return offsets;
}

}  // namespace qohdr
