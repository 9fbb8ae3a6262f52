#include "deghost/thin_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "deghost/weight_ramp.h"
#include "image/resized.h"
#include "support/check.h"

namespace qohdr {
namespace {

constexpr int kFar = 40;       // levels of luma; still pixels differ by 12 at most
constexpr int kLeastRun = 16;  // pixels at a quarter of the size, 64 of the frame's in a line

// The first column from `x` on that is not zero, or `end`: most of a row is, and it is skipped a
// word at a time.
int past_zeros(const uint8_t* row, int x, int end) {
  for (uint64_t word; x + 8 <= end; x += 8) {
    std::memcpy(&word, row + x, sizeof word);
    if (word) break;
  }
  while (x < end && !row[x]) ++x;
  return x;
}

// A row's stretch of far pixels, [begin, end), and the run that it belongs to.
struct Stretch {
  int row;
  int begin;
  int end;
  int run;
};

// The 8-connected runs of a mask, found stretch by stretch: a mask with few far pixels costs a pass
// over it and little more, and there is no map of labels the size of the mask.
class Runs {
 public:
  explicit Runs(const cv::Mat& far) {
    for (int y = 0; y < far.rows; ++y) {
      const uint8_t* mask = far.ptr<uint8_t>(y);
      above_ = row_start_;
      row_start_ = stretches_.size();
      for (int x = 0; x < far.cols;) {
        if (!mask[x]) {
          x = past_zeros(mask, x + 1, far.cols);
          continue;
        }
        const int begin = x;
        while (x < far.cols && mask[x]) ++x;
        add(y, begin, x);
      }
    }
    for (Stretch& stretch : stretches_) stretch.run = root(stretch.run);
    area_.assign(parent_.size(), 0);
    for (const Stretch& stretch : stretches_) area_[stretch.run] += stretch.end - stretch.begin;
  }

  // Calls `paint(stretch)` for every stretch of a run of at least `least` pixels.
  template <typename Paint>
  void each_of_runs_of(int least, Paint&& paint) const {
    for (const Stretch& stretch : stretches_) {
      if (area_[stretch.run] >= least) paint(stretch);
    }
  }

 private:
  // Joins the new stretch to every stretch of the row above that touches it, at a side or corner.
  void add(int y, int begin, int end) {
    // Stretches of the row above that end left of this one's corner touch no later one either.
    while (above_ < row_start_ && stretches_[above_].end < begin) ++above_;
    int run = -1;
    for (size_t i = above_; i < row_start_ && stretches_[i].begin <= end; ++i)
      run = run < 0 ? root(stretches_[i].run) : join(run, stretches_[i].run);
    if (run < 0) {
      run = static_cast<int>(parent_.size());
      parent_.push_back(run);
    }
    stretches_.push_back({y, begin, end, run});
  }

  int root(int run) {
    while (parent_[run] != run) run = parent_[run] = parent_[parent_[run]];
    return run;
  }

  int join(int a, int b) {
    a = root(a);
    b = root(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    return std::min(a, b);
  }

  std::vector<Stretch> stretches_;  // in order of rows, then columns
  std::vector<int> parent_;         // of each run; a root is its own
  std::vector<int> area_;           // in pixels, of each root
  size_t above_ = 0;                // the first stretch of the row above that may touch the next
  size_t row_start_ = 0;            // the first stretch of the row being read
};

}  // namespace

bool paint_long_runs(cv::Mat& far, int least, int value) {
  if (cv::countNonZero(far) < least) {
    far.setTo(0);
    return false;
  }
  Runs runs(far);
  // The run's own edge, which the binning shares with what lies beside it, is painted too: each
  // stretch is painted one pixel larger on every side.
  const cv::Rect whole({}, far.size());
  bool any = false;
  far.setTo(0);
  runs.each_of_runs_of(least, [&](const Stretch& stretch) {
    const cv::Rect grown(stretch.begin - 1, stretch.row - 1, stretch.end - stretch.begin + 2, 3);
    far(grown & whole).setTo(value);
    any = true;
  });
  return any;
}

cv::Mat with_thin_runs(const cv::Mat& repair, const cv::Mat& frame, const cv::Mat& predicted) {
  QO_ASSERT(frame.size() == predicted.size() && frame.type() == CV_8UC1 &&
            predicted.type() == CV_8UC1);
  cv::Mat far;
  cv::absdiff(frame, predicted, far);
  cv::threshold(far, far, kFar, 255, cv::THRESH_BINARY);
  if (!paint_long_runs(far, kLeastRun, kFullWeight)) return repair;
  return cv::max(resized(repair, far.size(), cv::INTER_LINEAR), far);
}

}  // namespace qohdr
