#include "finish/highlights/over_exposure.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "finish/highlights/gaps.h"
#include "image/histogram.h"
#include "neon/arithmetic.h"
#include "neon/binning.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

constexpr int kBinning = 4;

struct Thresholds {
  int highlight;  // the least level of a highlight in the dark exposure
  int gap;        // a gap is brighter than this in the middle one
};

// The brighter the dark exposure is as a whole, the more of it counts as highlight.
Thresholds choose_thresholds(const cv::Mat& y0) {
  constexpr int kDarkest = 10;  // levels below it are not counted
  const std::vector<uint8_t> offsets = get_hist_quantiles(y0, {0.6f, 0.85f, 0.95f}, kDarkest);
  const int i60 = kDarkest + offsets[0];
  const int i85 = kDarkest + offsets[1];
  const int i95 = kDarkest + offsets[2];
  if (i95 < 70) return {128, i85 < 35 ? 128 : 188};
  if (i85 < 150) return {90, 138};
  if (i85 >= 200) return {60, 120};
  const int highlight = std::clamp(i60, 60, 90);
  return {highlight, highlight + 90};
}

// Adds the gaps that connect to the blocks to the highlight mask `w`.
void take_in_gaps(const std::vector<Block>& blocks, const cv::Mat& gap_mask, const cv::Mat& y1,
                  cv::Mat& w) {
  constexpr EdgeReach kReach = {.long_edge = 100, .large_radius = 4, .small_radius = 1};
  std::vector<Gap> gaps = keep_only_connected_gaps(blocks, gap_mask, w);
  expand_highlight_area(gaps, detect_block_edges(blocks, w), w, kReach);
  cv::Mat gap_fill = cv::Mat::zeros(w.size(), CV_8UC1);
  fill_gap(y1, gaps, gap_fill);
  myqadd_8U(w, gap_fill, w);
}

// The top left corners of the points' squares come first, then the rest of each square.
Block at_full_size(const Block& block) {
  Block enlarged;
  enlarged.reserve(block.size() * kBinning * kBinning);
  const auto add = [&](BlockPoint point, int within) {
    enlarged.push_back({static_cast<int16_t>(point.r * kBinning + within / kBinning),
                        static_cast<int16_t>(point.c * kBinning + within % kBinning)});
  };
  for (const BlockPoint point : block) add(point, 0);
  for (const BlockPoint point : block) {
    for (int within = 1; within < kBinning * kBinning; ++within) add(point, within);
  }
  return enlarged;
}

OverExposure at_full_size(const std::vector<Block>& blocks, const cv::Mat& w, cv::Size size) {
  cv::Mat1b enlarged;
  cv::resize(w, enlarged, size, 0, 0, cv::INTER_LINEAR);
  OverExposure result{cv::Mat::zeros(size, CV_32FC1), {}};
  for (const Block& block : blocks) {
    for (const auto [r, c] : result.blocks.emplace_back(at_full_size(block))) {
      result.mask.at<float>(r, c) = static_cast<float>(enlarged(r, c)) / 255;
    }
  }
  return result;
}

}  // namespace

void filter_y0(const cv::Mat& y0, const cv::Mat& y1, const cv::Mat& y2, cv::Mat& w,
               cv::Mat& gap_mask) {
  constexpr int kSaturatedLevel = 254;  // grey levels of the bright exposure, which clips there
  const Thresholds thresholds = choose_thresholds(y0);
  const cv::Mat in_order = y0 <= y1;  // else something has moved
  w.setTo(255, in_order & (y0 >= thresholds.highlight));
  gap_mask.setTo(
      1, in_order & (y0 < thresholds.highlight) & (y1 > thresholds.gap) & (y2 >= kSaturatedLevel));
}

OverExposure calc_oes_mask(const cv::Mat& src_y0, const cv::Mat& src_y1, const cv::Mat& src_y2) {
  constexpr float kSmallestBlock = 16;  // quarter-size pixels
  const MyTimer timer("@@@@@@ calc_oes_mask ALL");
  const cv::Size size = src_y0.size();
  QO_ASSERT(src_y1.size() == size && src_y2.size() == size);
  QO_ASSERT(size.width <= INT16_MAX && size.height <= INT16_MAX);
  if ((size / kBinning).empty()) return {cv::Mat::zeros(size, CV_32FC1), {}};

  const cv::Mat y1 = binning_by4_8UC1_neon(src_y1);
  cv::Mat w = cv::Mat::zeros(y1.size(), CV_8UC1);
  cv::Mat gap_mask = cv::Mat::zeros(y1.size(), CV_8UC1);
  filter_y0(binning_by4_8UC1_neon(src_y0), y1, binning_by4_8UC1_neon(src_y2), w, gap_mask);

  std::vector<Block> blocks;
  keep_only_bigsize(w, blocks, kSmallestBlock);
  take_in_gaps(blocks, gap_mask, y1, w);
  return at_full_size(recalc_block_and_sort(w, blocks), w, size);
}

}  // namespace qohdr
