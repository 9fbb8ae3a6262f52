/*
 * Equalizes a float image with a table of 0.3-level bins that starts at the image's own minimum.
 * fine_histogram measures the shares on a reduced copy, equalizing_table turns them in place into
 * output values, and CLHE_wide maps every pixel through them on the pool's threads and its own.
 * The same FineBins therefore holds shares first and results later, and quantile has a meaning
 * only before the change.
 */
#include "image/equalize_wide.h"

#include <opencv2/imgproc.hpp>
#include <vector>

#include "image/distribution.h"
#include "platform/arm_arithmetic.h"
#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

// One float for each bin of 0.3 levels: first its share of the pixels, then its output value.
struct FineBins {
  static constexpr double kWidth = 0.3;

  double base;  // the lower edge of bin 0
  std::vector<float> bins;

  // Not limited to the table: with a base of -2, 1.1 falls in bin 10, and a value well below the
  // base gives a negative index.
  int index_of(float value) const { return platform::arm_cast<int>((value - base) / kWidth); }
  // The table was measured on a reduced copy, so full-size pixels can lie beyond either end. They
  // take the first or last bin.
  int nearest_index(float value) const {
    return std::clamp(index_of(value), 0, static_cast<int>(bins.size()) - 1);
  }

  // The lower edge of the first bin up to which more than this share of the pixels lies.
  float quantile(double share) const {
    size_t index = 0;
    // Needs at least one bin. The test on the index ends the loop at the last bin, should rounding
    // keep the sum from passing the share.
    for (float sum = bins[0]; sum <= share && index + 1 < bins.size();) sum += bins[++index];
    return static_cast<float>(base + kWidth * index);
  }
};

FineBins fine_histogram(const cv::Mat& src) {
  constexpr int kReduction = 8;
  constexpr int kMaxBins = 1 << 20;
  cv::Mat_<float> small;
  // Both sides of src must be at least 8 pixels, since cv::resize refuses an empty size.
  cv::resize(src, small, src.size() / kReduction);
  double mymin, mymax;
  cv::minMaxLoc(small, &mymin, &mymax);
  HDR_LOGD("---- mymin:%lf, mymax:%lf", mymin, mymax);

  FineBins histogram{mymin, {}};
  const int last_bin = histogram.index_of(static_cast<float>(mymax));
  // Bounds the memory that one extreme value can ask for: 2^20 bins span about 314,000 levels.
  QO_ASSERT(last_bin >= 0 && last_bin < kMaxBins);
  histogram.bins.resize(last_bin + 1);
  for (float value : small) ++histogram.bins[histogram.nearest_index(value)];
  to_shares(histogram.bins, static_cast<double>(small.total()));
  return histogram;
}

// The values to spread over 0..255: at least that range, and all but the outliers beyond it.
std::pair<float, float> equalized_range(const FineBins& histogram) {
  constexpr double kDarkOutliers = 0.005, kAllButBrightOutliers = 0.999;
  constexpr float kLowestStart = -5;
  float start = histogram.quantile(kDarkOutliers), end = histogram.quantile(kAllButBrightOutliers);
  HDR_LOGD("---- HE on [%f - %f]", start, end);
  // A dark quantile of 12 gives a start of 0, and one of -9 gives -5.
  start = std::clamp(start, kLowestStart, 0.0f);
  end = std::max(end, 255.0f);
  HDR_LOGD("---- HE on [%f - %f]", start, end);
  return {start, end};
}

FineBins equalizing_table(FineBins histogram, float clip_hi, float clip_lo) {
  const auto [start, end] = equalized_range(histogram);
  const int first = histogram.index_of(start), last = histogram.index_of(end);
  // About 850 bins for 0..255. The minimum of 1 keeps the clip limits below from dividing by zero.
  const float range_bins = std::max(static_cast<float>(last) - first, 1.0f);

  std::vector<float>& bins = histogram.bins;
  // The range may reach past the bins: with a base of 40, a start of 0 has index -133. Clamping
  // keeps the iterators valid, the end included.
  const auto position = [&](int index) {
    return bins.begin() + std::clamp<ptrdiff_t>(index, 0, std::ssize(bins));
  };
  // Emptied outlier bins add nothing to the running sum, so those below the range map to 0 and
  // those from its end up share the final value, about 255.
  std::fill(bins.begin(), position(first), 0.0f);
  std::fill(position(last), bins.end(), 0.0f);
  limit_contrast({position(first), position(last)}, clip_lo / range_bins, clip_hi / range_bins,
                 kWideClipPasses);
  accumulate_bins(bins, 255);
  return histogram;
}

// One range of pixels for each worker and one for the caller.
std::vector<cv::Range> share_out(int pixels, int workers) {
  constexpr int kAlignment = 16;
  // 1000 pixels and 3 workers give chunks of 256, and the caller's last range takes the remaining
  // 232.
  const int chunk = static_cast<int>(cv::alignSize(pixels / (workers + 1), kAlignment));
  std::vector<cv::Range> ranges;
  for (int k = 0; k <= workers; ++k) {
    const int pixel_start = k * chunk;
    const int pixel_end = k < workers ? std::min(pixel_start + chunk, pixels) : pixels;
    // Rounding the chunk up can use up a small image before the last range, so images with too few
    // pixels for the workers are refused here.
    QO_ASSERT(pixel_end > pixel_start);
    ranges.emplace_back(pixel_start, pixel_end);
  }
  return ranges;
}

}  // namespace

void CLHE_wide(const cv::Mat& src, cv::Mat& dst, float clip_hi, float clip_lo) {
  QO_ASSERT(src.type() == CV_32FC1 && src.isContinuous());
  const FineBins table = equalizing_table(fine_histogram(src), clip_hi, clip_lo);
  const auto ranges = share_out(static_cast<int>(src.total()), ThreadPool::instance().numThreads());

  dst.create(src.size(), CV_32FC1);
  QO_ASSERT(dst.isContinuous());
  const auto map_range = [&, in = src.ptr<float>(), out = dst.ptr<float>()](cv::Range range) {
    for (int i = range.start; i < range.end; ++i) out[i] = table.bins[table.nearest_index(in[i])];
  };
  TaskGroup tasks;
  // The ranges don't overlap and the table is only read, so no lock is needed. The tasks refer to
  // locals of this function, which must not return before the wait.
  for (size_t k = 0; k + 1 < ranges.size(); ++k) tasks.run([&, k] { map_range(ranges[k]); });
  map_range(ranges.back());
  tasks.wait(/*help=*/true);
}

}  // namespace qohdr
