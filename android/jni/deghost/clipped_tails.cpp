#include "deghost/clipped_tails.h"

#include <algorithm>
#include <array>

#include "deghost/channels.h"
#include "deghost/local_tone.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

constexpr int kEnoughClipped = 16;  // clipped still pixels from which a cell's share stands alone
constexpr float kWholeStepWeight = 0.05f;  // of a cell's, where the whole step stands

// Of each channel of the darkening `curves`, the tone of the level below the clip.
std::array<int, 3> tones_below_the_clip(const ToneCurves& curves) {
  std::array<int, 3> below{};
  for (int c = 0; c < 3; ++c) below[c] = curves[c].data[kDarkeningClip - 1];
  return below;
}

// Whether some clipped level of a channel of `curves` steps above its tone `below` the clip.
bool steps_above(const ToneCurves& curves, const std::array<int, 3>& below) {
  bool stepped = false;
  for (int c = 0; c < 3; ++c) {
    for (int level = kDarkeningClip; level < kLevels; ++level) {
      stepped |= curves[c].data[level] > below[c];
    }
  }
  return stepped;
}

// 255 on each of the tails' `cells` of kTailCell pixels that holds a pixel that `still` (CV_8UC1,
// binned) marks, else 0.
cv::Mat cells_holding(const cv::Mat& still, cv::Size cells) {
  cv::Mat seen = cv::Mat::zeros(cells, CV_8UC1);
  for (int y = 0; y < still.rows; ++y) {
    const uint8_t* kept = still.ptr(y);
    uint8_t* row = seen.ptr(std::min(y * kBinning / kTailCell, cells.height - 1));
    for (int x = 0; x < still.cols; ++x)
      if (kept[x]) row[std::min(x * kBinning / kTailCell, cells.width - 1)] = kMarked;
  }
  return seen;
}

// Of one channel, each cell's share of the clipped step and the weight of its vote in the spread.
struct ShareVotes {
  cv::Mat share;   // CV_32FC3 on the cells, in the first channel, as add_local_mean() takes values
  cv::Mat weight;  // CV_32FC1 on the cells; 0 where the cell holds no clipped still pixel
};

// The votes of the cells' `tails` in channel `c`, whose tone below the clip is `below`.
ShareVotes share_votes(const ClippedTails& tails, int c, int below) {
  ShareVotes votes{cv::Mat::zeros(tails.cells, CV_32FC3), cv::Mat::zeros(tails.cells, CV_32FC1)};
  for (int row = 0; row < tails.cells.height; ++row) {
    for (int cell = 0; cell < tails.cells.width; ++cell) {
      const auto [clipped, rises, sum] = tails(row, cell)[c];
      if (clipped == 0 || rises <= 0) continue;
      // The mean of the dark frame's brightest `clipped` levels.
      const double tail = static_cast<double>(sum) / clipped;
      const double rise = static_cast<double>(rises) / clipped;
      const float share = static_cast<float>(std::clamp((tail - below) / rise, 0.0, 1.0));
      const float own = std::min(1.0f, static_cast<float>(clipped) / kEnoughClipped);
      votes.weight.at<float>(row, cell) = own + kWholeStepWeight;
      votes.share.at<cv::Vec3f>(row, cell)[0] =
          (own * share + kWholeStepWeight) / (own + kWholeStepWeight);
    }
  }
  return votes;
}

// The channel's share on the cells, spread from their `votes`, as
// ocl_yuv_bgr_lut_clipped_share_yuv() takes it (CV_8UC1, 255 for the whole step). The cells that
// `seen` marks and that hold no clipped pixel of the channel vote, weakly, for the whole step; the
// votes are changed so.
cv::Mat spread_share(ShareVotes& votes, const cv::Mat& seen) {
  const cv::Mat none = (votes.weight == 0) & seen;
  votes.weight.setTo(kWholeStepWeight, none);
  votes.share.setTo(cv::Scalar(1, 0, 0), none);
  const cv::Size cells = votes.share.size();
  cv::Mat sum = cv::Mat::zeros(cells, CV_32FC3);
  add_local_mean(votes.share, votes.weight, cv::Mat::ones(cells, CV_32FC1), sum);
  cv::Mat plane;
  cv::extractChannel(sum, plane, 0);
  cv::Mat spread;
  plane.convertTo(spread, CV_8U, 255);
  return spread;
}

}  // namespace

ClippedTails clipped_tails(const Burst& burst, std::span<const ClImage> tables,
                           const cv::Mat& still) {
  static_assert(sizeof(CellTails) == 9 * sizeof(int));
  ClippedTails tails;
  tails.cells = tail_cells(burst.size());
  ClImage sums(tails.cells, CV_32SC(9));
  ocl_clipped_cell_tails(*burst.frames[1].y, *burst.frames[1].uv, *burst.frames[0].y,
                         *burst.frames[0].uv, ClImage(still), kBinning, tables, kDarkeningClip,
                         sums);
  tails.of.resize(tails.cells.area());
  cv::Mat into(tails.cells, CV_32SC(9), tails.of.data());
  sums.download(into);
  return tails;
}

std::vector<cv::Mat> clipped_step_shares(const Burst& burst, const ToneCurves& curves,
                                         std::span<const ClImage> tables, const cv::Mat& still) {
  // There is nothing to share where no clipped level steps above the level below the clip, nor
  // where the mask trusts no pixel to tell the share.
  const std::array<int, 3> below = tones_below_the_clip(curves);
  if (!steps_above(curves, below) || cv::countNonZero(still) == 0) return {};
  const ClippedTails tails = clipped_tails(burst, tables, still);
  // A cell of which the mask trusts no pixel, inside a thing that moved, knows nothing of the step
  // and has no say: its share is its neighbours'. That is the share that the local tone's still
  // witnesses around the thing were retoned with, and whose error it carries into the repaint.
  const cv::Mat seen = cells_holding(still, tails.cells);
  std::vector<cv::Mat> spread(3);
  run_side_by_side(3, [&](int c) {
    ShareVotes votes = share_votes(tails, c, below[c]);
    spread[c] = spread_share(votes, seen);
  });
  return spread;
}

GpuFrame retoned_by_clipped_shares(const Burst& burst, std::span<const ClImage> tables,
                                   const std::vector<cv::Mat>& shares) {
  const GpuFrame& reference = burst.frames[1];
  GpuFrame result = allocate_frame(reference.size());
  const std::vector<ClImage> share_maps(shares.begin(), shares.end());
  ocl_yuv_bgr_lut_clipped_share_yuv(*reference.y, *reference.uv, *result.y, *result.uv, tables,
                                    share_maps, kDarkeningClip);
  return result;
}

}  // namespace qohdr
