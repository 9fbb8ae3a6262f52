#include "image/noise_level.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "image/pyramids.h"
#include "support/check.h"

namespace qohdr {
namespace {

constexpr int kTile = 32;         // pixels of level 0, a side; even, so that tiles start alike
constexpr int kBorder = 2;        // pixels of level 0 whose expansion would need an edge
constexpr int kMostTiles = 1024;  // enough for a steady tenth; the others are skipped
constexpr int kMostProfileTiles = 4096;  // a band of brightness holds a part of them
constexpr int kFewestBandTiles = 16;     // for a band's flattest tenth to be measured
constexpr double kFlatShare = 0.1;       // of the tiles, the flattest: noise and little texture

struct TileDetail {
  double mean;   // grey levels
  double power;  // the mean square of the tile's detail
};

// The darkest and brightest level of a tile, and the sum of its levels, in one pass.
struct TileLevels {
  explicit TileLevels(const cv::Mat& tile) {
    for (int y = 0; y < tile.rows; ++y) {
      const uint8_t* row = tile.ptr(y);
      for (int x = 0; x < tile.cols; ++x) {
        least = std::min(least, row[x]);
        most = std::max(most, row[x]);
        sum += row[x];
      }
    }
  }

  uint8_t least = 255;
  uint8_t most = 0;
  int sum = 0;
};

// Measures one tile after another, in buffers that it keeps from tile to tile.
class TileMeter {
 public:
  TileMeter(const cv::Mat& level0, const cv::Mat& level1) : level0_(level0), level1_(level1) {}

  // Nothing if the tile holds a clipped pixel.
  std::optional<TileDetail> measure(cv::Rect tile) {
    const TileLevels levels(level0_(tile));
    if (levels.least == 0 || levels.most == 255) return std::nullopt;
    // The coarse pixels that the tile's expansion draws on, and one more on each side.
    const cv::Rect coarse(tile.x / 2 - 1, tile.y / 2 - 1, tile.width / 2 + 2, tile.height / 2 + 2);
    level1_(coarse).convertTo(coarse_values_, CV_32F);
    mypyrUp(coarse_values_, expanded_, coarse.size() * 2);
    level0_(tile).convertTo(detail_, CV_32F);
    detail_ -= expanded_(cv::Rect(2, 2, tile.width, tile.height));
    const double mean = levels.sum * (1.0 / tile.area());
    return TileDetail{mean, detail_.dot(detail_) / tile.area()};
  }

 private:
  const cv::Mat& level0_;
  const cv::Mat& level1_;
  cv::Mat coarse_values_, expanded_, detail_;  // CV_32F
};

// The unclipped ones of at most about `most` tiles, spread evenly over the picture.
std::vector<TileDetail> unclipped_tiles(const cv::Mat& level0, const cv::Mat& level1, int most) {
  QO_ASSERT(level0.type() == CV_8UC1 && level1.type() == CV_8UC1);
  QO_ASSERT(level1.cols == (level0.cols + 1) / 2 && level1.rows == (level0.rows + 1) / 2);
  const int across = std::max(0, (level0.cols - 2 * kBorder) / kTile);
  const int down = std::max(0, (level0.rows - 2 * kBorder) / kTile);
  const int step = std::max(
      1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(across) * down / most))));

  TileMeter meter(level0, level1);
  std::vector<TileDetail> tiles;
  for (int r = 0; r < down; r += step) {
    for (int c = 0; c < across; c += step) {
      const cv::Rect tile(kBorder + c * kTile, kBorder + r * kTile, kTile, kTile);
      if (const std::optional<TileDetail> detail = meter.measure(tile)) {
        tiles.push_back(*detail);
      }
    }
  }
  return tiles;
}

// The root of the power of the flattest tenth.
float flat_noise(std::vector<double> powers) {
  if (powers.empty()) return 0;
  const auto flat = powers.begin() + static_cast<std::ptrdiff_t>(kFlatShare * (powers.size() - 1));
  std::nth_element(powers.begin(), flat, powers.end());
  return static_cast<float>(std::sqrt(*flat));
}

}  // namespace

float finest_noise_level(const cv::Mat& level0, const cv::Mat& level1) {
  std::vector<double> powers;
  for (const TileDetail& tile : unclipped_tiles(level0, level1, kMostTiles)) {
    powers.push_back(tile.power);
  }
  return flat_noise(std::move(powers));
}

std::vector<std::optional<float>> finest_noise_by_brightness(const cv::Mat& level0,
                                                             const cv::Mat& level1, int bands) {
  QO_ASSERT(bands > 0);
  std::vector<std::vector<double>> powers(bands);
  for (const TileDetail& tile : unclipped_tiles(level0, level1, kMostProfileTiles)) {
    powers[std::min(static_cast<int>(tile.mean * bands / 256), bands - 1)].push_back(tile.power);
  }
  std::vector<std::optional<float>> noise(bands);
  for (int band = 0; band < bands; ++band) {
    if (powers[band].size() >= kFewestBandTiles) noise[band] = flat_noise(std::move(powers[band]));
  }
  return noise;
}

}  // namespace qohdr
