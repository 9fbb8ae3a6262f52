#include "fusion/low_light/reference_detail.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "fusion/statistics/regions.h"
#include "image/clipped.h"
#include "image/resized.h"
#include "support/check.h"

namespace qohdr::low_light {
namespace {

constexpr int kTile = 16;               // pixels of level 1, 32 of the frame
constexpr int kBands = 8;               // of the reference's brightness, 32 grey levels each
constexpr int kLeastTiles = 16;         // in a band, for its texture to count
constexpr double kLeastTexture = 0.25;  // mean power in a tile of the reference: 0.5 grey levels
constexpr double kTextureBlur = 1;      // sigma at level 1: texture of about 4 pixels of the frame
// Where the darker frame holds half the reference's texture or less, the reference takes the fine
// levels over wholly; where it holds as much or more, not at all.
constexpr double kTakeOver = 2;
constexpr float kWellExposedTo = 200;   // grey level up to which the reference counts fully
constexpr float kHighlightSpread = 98;  // of the fall beyond it: sigma 7 levels

// The power of the texture at each pixel: the level minus its blur, squared.
cv::Mat1f texture_power(const cv::Mat& level) {
  cv::Mat1f values, blurred;
  level.convertTo(values, CV_32F);
  cv::GaussianBlur(values, blurred, {0, 0}, kTextureBlur);
  values -= blurred;
  return values.mul(values);
}

// The mean of each tile, for an image cropped to whole tiles.
cv::Mat1f tile_means(const cv::Mat& image) {
  cv::Mat1f values;
  resized(image, image.size() / kTile, cv::INTER_AREA).convertTo(values, CV_32F);
  return values;
}

// For each band of the reference's brightness, the darker frame's texture over the reference's,
// in amplitude: the median over the band's tiles, so that the few tiles across an edge between two
// tones do not speak for the texture; nothing for a band of too few tiles.
std::vector<std::optional<double>> texture_ratio_by_band(const cv::Mat& dark,
                                                         const cv::Mat& reference) {
  const cv::Rect whole_tiles(0, 0, reference.cols / kTile * kTile, reference.rows / kTile * kTile);
  const cv::Mat1f dark_power = tile_means(texture_power(dark(whole_tiles)));
  const cv::Mat1f reference_power = tile_means(texture_power(reference(whole_tiles)));
  const cv::Mat1f brightness = tile_means(reference(whole_tiles));
  // A tile that reaches the clipped level in the reference, or black in the darker frame, shows
  // no texture that can be compared.
  const cv::Mat1f unfit =
      tile_means((reference(whole_tiles) >= kClippedLevel) | (dark(whole_tiles) <= 0));
  std::vector<std::vector<double>> tile_ratios(kBands);
  for (int row = 0; row < brightness.rows; ++row) {
    for (int col = 0; col < brightness.cols; ++col) {
      const double shown = reference_power(row, col);
      if (unfit(row, col) > 0 || shown < kLeastTexture) continue;
      const int band = static_cast<int>(brightness(row, col)) * kBands / 256;
      tile_ratios[band].push_back(std::sqrt(dark_power(row, col) / shown));
    }
  }
  std::vector<std::optional<double>> ratios(kBands);
  for (int band = 0; band < kBands; ++band) {
    std::vector<double>& band_ratios = tile_ratios[band];
    if (std::ssize(band_ratios) < kLeastTiles) continue;
    const auto middle = band_ratios.begin() + std::ssize(band_ratios) / 2;
    std::nth_element(band_ratios.begin(), middle, band_ratios.end());
    ratios[band] = *middle;
  }
  return ratios;
}

// For each grey level, the share of the reference's full weight that it takes: linear between the
// bands' middles and flat beyond; nothing if no band was measured.
std::optional<CurveTable> take_over_by_grey_level(
    const std::vector<std::optional<double>>& ratios) {
  std::vector<std::optional<double>> shares(ratios.size());
  for (size_t band = 0; band < ratios.size(); ++band) {
    if (ratios[band]) shares[band] = std::clamp(kTakeOver * (1 - *ratios[band]), 0.0, 1.0);
  }
  return through_band_middles(shares);
}

}  // namespace

CurveTable reference_detail_weight(const CurveTable& reference_weight, const cv::Mat& dark,
                                   const cv::Mat& reference) {
  QO_ASSERT(dark.type() == CV_8UC1 && reference.type() == CV_8UC1);
  QO_ASSERT(dark.size() == reference.size());
  const std::optional<CurveTable> share =
      take_over_by_grey_level(texture_ratio_by_band(dark, reference));
  if (!share) return reference_weight;

  const auto peak = std::max_element(reference_weight.begin(), reference_weight.end());
  const float peak_level = static_cast<float>(peak - reference_weight.begin());
  const CurveTable full = plateau_curve(peak_level, std::max(peak_level, kWellExposedTo),
                                        kSpreadOfSigma36, kHighlightSpread);
  CurveTable weight = reference_weight;
  for (size_t level = 0; level < weight.size(); ++level) {
    weight[level] = std::max(weight[level], (*share)[level] * *peak * full[level]);
  }
  return weight;
}

}  // namespace qohdr::low_light
