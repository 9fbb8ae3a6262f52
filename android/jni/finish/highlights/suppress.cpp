/*
 * Pulls over-bright regions back towards white, judging each block against the ring of pixels
 * around it. The ring's levels supply a threshold, and block values above it are compressed
 * linearly while those below stay. The work is done in 16-bit fixed point, where a pixel holds
 * (level - 128) * scale; the GPU entry point converts to that form and back. A separate function
 * restores brightness from another image where the weight is practically full.
 */
#include "finish/highlights/suppress.h"

#include <algorithm>
#include <cmath>

#include "gpu/ops/convert.h"
#include "image/boxes.h"
#include "support/check.h"

namespace qohdr {
namespace {

struct Spread {
  explicit Spread(const std::vector<double>& levels) {
    double squares = 0;
    for (const double level : levels) {
      mean += level;
      squares += level * level;
    }
    const auto count = static_cast<double>(levels.size());
    mean /= count;
    // Rounding can push the variance of nearly equal levels just below 0, which would make the
    // root NaN.
    deviation = std::sqrt(std::max(squares / count - mean * mean, 0.0));
  }

  double mean = 0;
  double deviation = 0;
};

// Picks which quantile of the ring becomes the threshold. A bright, even block gets a low share,
// so more of it is compressed; a dim or uneven one is barely touched. The order matters: a mean of
// 190 with a deviation of 20 passes the first two tests and gets 0.8.
float share_below_threshold(const Spread& block, const Spread& ring) {
  if (block.mean < 180) return 0.99f;
  if (block.deviation > 50) return 0.9f;
  if (block.mean < 200) return 0.8f;
  return ring.deviation > 30 ? 0.5f : 0.2f;
}

void check_regions(const cv::Mat& weight, const std::vector<Block>& blocks, cv::Size size) {
  for (const Block& block : blocks) {
    // The weight is checked once per block, so with no blocks it may be of any type and size.
    QO_ASSERT(weight.type() == CV_32FC1 && weight.size() == size && lies_within(block, size));
  }
}

// Compresses the block's levels above the threshold so that its peak comes down towards white: at
// least kLeastPull of the way, and the rest of it as far as the pixel's weight goes.
void suppress_block(const cv::Mat& weight, const Block& block, cv::Mat& img, int16_t scale) {
  constexpr float kLeastPull = 0.3f, kWeightedPull = 0.7f;
  const int white = (255 - 128) * scale;  // img holds (level - 128) * scale
  const int peak = get_block_max(img, block);
  // Nothing exceeds white, so there is nothing to bring down.
  if (peak <= white) return;
  std::vector<double> ring = get_surrounding_values(img, scale, block);
  // A block that fills the whole image has no surroundings to compare with.
  if (ring.empty()) return;
  // calc_suppress_threshold() reads a quantile by position, so the levels must be ascending.
  std::ranges::sort(ring);
  const int threshold = calc_suppress_threshold(get_block_values(img, scale, block), ring, scale);
  // Also keeps the divisor of the slope above 0.
  if (peak <= threshold) return;

  for (const auto [r, c] : block) {
    int16_t& value = img.at<int16_t>(r, c);
    if (value <= threshold) continue;
    const float pull = weight.at<float>(r, c) * kWeightedPull + kLeastPull;
    // With scale 64, white is 8128. A peak of 10000 and a weight of 0.5 give a pull of 0.65 and a
    // target of 8783. For a threshold of 6400 the slope is 2383 / 3600 = 0.66, so 8200 becomes
    // 7591. Values just above the threshold hardly move, which avoids a visible step there.
    const auto target = static_cast<int>(pull * white + (1 - pull) * peak);
    const float slope = static_cast<float>(target - threshold) / (peak - threshold);
    value = cv::saturate_cast<int16_t>(static_cast<int>(slope * (value - threshold) + threshold));
  }
}

}  // namespace

void over_exposure_suppress(const cv::Mat& weight, const std::vector<Block>& blocks, cv::Mat& img,
                            int16_t scale) {
  QO_ASSERT(img.type() == CV_16SC1 && scale > 0);
  check_regions(weight, blocks, img.size());
  // Blocks are handled in order on the same image, so a later block's ring may contain values that
  // an earlier one has already lowered.
  for (const Block& block : blocks) suppress_block(weight, block, img, scale);
}

void over_exposure_suppress_cli(const cv::Mat& weight, const std::vector<Block>& blocks,
                                ClImage& img) {
  constexpr int16_t kScale = 64;
  cv::Mat fixed_point(img.dims(), CV_16SC1);
  // Centring on 128 and scaling by 64 lets 16 bits span levels from -384 to almost 640, with steps
  // of 1/64. White is stored as 8128.
  ocl_convert_16fCli_to_16sMat(img, fixed_point, kScale, -128 * kScale);
  over_exposure_suppress(weight, blocks, fixed_point, kScale);
  ocl_convert_16sMat_to_16fCli(fixed_point, img, 1.0f / kScale, 128);
}

void compensate_highlight(const cv::Mat& src, const cv::Mat& weight,
                          const std::vector<Block>& blocks, cv::Mat& dst) {
  constexpr double kFullWeight = 0.9999;
  QO_ASSERT(src.type() == CV_8UC1 && dst.type() == CV_8UC1 && src.size() == dst.size());
  check_regions(weight, blocks, dst.size());
  for (const Block& block : blocks) {
    for (const auto [r, c] : block) {
      uint8_t& level = dst.at<uint8_t>(r, c);
      // Takes the maximum, so a pixel can become brighter but never darker.
      if (weight.at<float>(r, c) > kFullWeight) level = std::max(level, src.at<uint8_t>(r, c));
    }
  }
}

int16_t get_block_max(const cv::Mat& img, const Block& block) {
  // Starting from 0, which stands for level 128, a block that is darker or empty yields 0. That
  // lies below white, so suppress_block() leaves it alone.
  int16_t peak = 0;
  for (const auto [r, c] : block) peak = std::max(peak, img.at<int16_t>(r, c));
  return peak;
}

// Sends eight rays outwards from the block's points, up to `radius` steps each. They do not fill
// the area: a single pixel with radius 2 yields 16 points, not the 24 others of its 5 x 5 window.
Block get_surrounding_points(cv::Size size, int radius, const Block& block) {
  enum Marker : uint8_t { kFree, kInRing, kInBlock };
  static const cv::Point kRays[] = {{0, 1},  {-1, 1}, {-1, 0}, {-1, -1},
                                    {0, -1}, {1, -1}, {1, 0},  {1, 1}};
  QO_ASSERT(lies_within(block, size));
  if (radius < 1 || block.empty()) return {};

  // Only the block's own neighbourhood is marked, so small blocks in a large image cost little.
  const cv::Rect area = grown_within(block_bounding_rect(block), radius, size);
  cv::Mat1b markers(area.size(), kFree);
  const auto marker = [&](cv::Point point) -> uint8_t& { return markers(point - area.tl()); };
  // The whole block is marked before the first ray starts, so none of its points can end up in the
  // ring.
  for (const auto [r, c] : block) marker({c, r}) = kInBlock;

  Block ring;
  for (const auto [r, c] : block) {
    for (const cv::Point& ray : kRays) {
      cv::Point point = cv::Point(c, r) + ray;
      // A ray whose first step is inside the block is dropped, so interior points contribute
      // nothing.
      if (!area.contains(point) || marker(point) == kInBlock) continue;
      for (int step = 0; step < radius && area.contains(point); ++step, point += ray) {
        // Passes over a marked point without ending the ray; the marker also keeps the ring free
        // of duplicates.
        if (marker(point) != kFree) continue;
        marker(point) = kInRing;
        ring.push_back({static_cast<int16_t>(point.y), static_cast<int16_t>(point.x)});
      }
    }
  }
  return ring;
}

std::vector<double> get_block_values(const cv::Mat& img, int16_t scale, const Block& block) {
  std::vector<double> levels;
  levels.reserve(block.size());
  for (const auto [r, c] : block) {
    levels.push_back(static_cast<double>(img.at<int16_t>(r, c)) / scale + 128);
  }
  return levels;
}

std::vector<double> get_surrounding_values(const cv::Mat& img, int16_t scale, const Block& block) {
  constexpr int kRingRadius = 2;
  return get_block_values(img, scale, get_surrounding_points(img.size(), kRingRadius, block));
}

int calc_suppress_threshold(const std::vector<double>& block_levels,
                            const std::vector<double>& ring_levels, int16_t scale) {
  QO_ASSERT(!block_levels.empty() && !ring_levels.empty());
  const float share = share_below_threshold(Spread(block_levels), Spread(ring_levels));
  // The largest share is 0.99, so the index stays below the size: 20 levels give index 19 at 0.99
  // and 10 at 0.5.
  const auto index = static_cast<size_t>(share * static_cast<float>(ring_levels.size()));
  // The fraction is dropped before scaling: 200.7 becomes 200, then 72 * 64 = 4608.
  return (static_cast<int>(ring_levels[index]) - 128) * scale;
}

}  // namespace qohdr
