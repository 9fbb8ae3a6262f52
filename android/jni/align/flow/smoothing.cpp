/*
 * Cleans a flow in place, either with repeated medians or with an edge-preserving mean. The median
 * presets all go through median_blur_flow(), which treats x and y as separate images and, for a
 * wider reach, splits each into interleaved grids that are filtered on their own. The trilateral
 * filter first takes a separable median of the flow, then averages the vectors around each cell by
 * how well they agree with that median, with the guide's brightness and with the cell's position.
 */
#include "align/flow/smoothing.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/tuning.h"
#include "support/check.h"

namespace qohdr {
namespace {

// The median of row medians, which is close to the median of the whole square but need not equal
// it.
cv::Mat1f separable_median(const cv::Mat1f& src, int size) {
  return median_filter_1d(median_filter_1d(src, /*horizontal=*/true, size), false, size);
}

// Only the exponent, so that the caller can add three of them and call exp() once for the product
// of the Gaussians.
float gaussian_exponent(float squared_distance, float sigma) {
  return -squared_distance / (2 * sigma * sigma);
}

cv::Point2f trilateral_mean(const Flow& flow, const cv::Mat1b& guide, cv::Point cell,
                            cv::Point2f median, const TrilateralParams& params) {
  // Below this, nothing in the window agrees with the median and the quotient would mean little.
  // With a sigmaFlow of 4, a vector 24 pixels off weighs at most exp(-18), about 1.5e-8, so nine
  // of those give way to the median.
  constexpr float kMinWeight = 1e-5f;
  const int radius = params.filter_size;
  cv::Point2f sum;
  float total_weight = 0;
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const cv::Point neighbour = cell + cv::Point(dx, dy);
      const cv::Point2f vector = flow.at(neighbour);
      const cv::Point2f deviation = vector - median;
      const float contrast = (guide(neighbour) - guide(cell)) / 255.f;
      const float weight = std::exp(gaussian_exponent(deviation.dot(deviation), params.sigmaFlow) +
                                    gaussian_exponent(contrast * contrast, params.sigmaColor) +
                                    gaussian_exponent(dx * dx + dy * dy, params.sigmaSpace));
      sum += weight * vector;
      total_weight += weight;
    }
  }
  return total_weight >= kMinWeight ? sum / total_weight : median;
}

// Hands `filter` each grid of every `spacing`-th cell of `component` along both axes, and puts what
// it made of it back.
template <typename Filter>
void for_each_phase(cv::Mat1f& component, int spacing, Filter filter) {
  for (int top = 0; top < std::min(spacing, component.rows); ++top) {
    for (int left = 0; left < std::min(spacing, component.cols); ++left) {
      // Rounded up, so that the grids together cover each cell exactly once: 10 rows at a spacing
      // of 3 split into 4, 3 and 3. No grid therefore reads what another has written.
      cv::Mat1f cells((component.rows - top + spacing - 1) / spacing,
                      (component.cols - left + spacing - 1) / spacing);
      const auto at = [&](int y, int x) -> float& {
        return component(top + y * spacing, left + x * spacing);
      };
      for_each_cell(cells.size(), [&](cv::Point cell) { cells(cell) = at(cell.y, cell.x); });
      filter(cells);
      for_each_cell(cells.size(), [&](cv::Point cell) { at(cell.y, cell.x) = cells(cell); });
    }
  }
}

// Six large medians, their cells `spacing` apart, then six small ones, which still join
// neighbouring cells that the spaced ones leave apart.
void repeated_medians(Flow& flow, int spacing) {
  median_blur_flow(flow, 5, /*passes=*/6, spacing);
  median_blur_flow(flow, 3, /*passes=*/6);
}

}  // namespace

void median_blur_flow(Flow& flow, int aperture, int passes, int spacing) {
  QO_ASSERT(spacing >= 1);
  if (spacing > 1) {
    for (cv::Mat1f* component : {&flow.x, &flow.y}) {
      for_each_phase(*component, spacing, [&](cv::Mat1f& cells) {
        for (int pass = 0; pass < passes; ++pass) cv::medianBlur(cells, cells, aperture);
      });
    }
    return;
  }
  for (int pass = 0; pass < passes; ++pass) {
    cv::medianBlur(flow.x, flow.x, aperture);
    cv::medianBlur(flow.y, flow.y, aperture);
  }
}

void smooth_flow_median(Flow& flow) { repeated_medians(flow, /*spacing=*/1); }

// The scaled length becomes the spacing, which median_blur_flow() requires to be at least 1.
void smooth_flow_median_at(Flow& flow, const FrameScale& scale) {
  repeated_medians(flow, scale.length(1));
}

void smooth_flow_median_light(Flow& flow) {
  median_blur_flow(flow, 5, /*passes=*/2);
  median_blur_flow(flow, 3, /*passes=*/6);
}

TrilateralParams load_local_align_params(TrilateralParams params) {
  // The sigmas end up squared in a divisor, so zero must not get through.
  constexpr float kMinSigma = 1e-6f;
  constexpr int kMaxWindow = 64;
  const AlignTuning tuning("local_align");
  tuning.read("sigmaSpace", params.sigmaSpace, kMinSigma);
  tuning.read("sigmaColor", params.sigmaColor, kMinSigma);
  tuning.read("sigmaFlow", params.sigmaFlow, kMinSigma);
  tuning.read("median_size", params.median_size, 1, kMaxWindow);
  // A radius of 0 is valid: a cell then keeps its own vector, up to rounding, unless that is so
  // far from the median that the median replaces it.
  tuning.read("filter_size", params.filter_size, 0, kMaxWindow);
  return params;
}

void cross_trilateral_filter_flow(Flow& flow, const cv::Mat1b& guide,
                                  const TrilateralParams& params) {
  QO_ASSERT(guide.size() == flow.size());
  // The means must read unfiltered neighbours, while the loop below overwrites the flow cell by
  // cell.
  const Flow input = flow.clone();
  const Flow median = {separable_median(flow.x, params.median_size),
                       separable_median(flow.y, params.median_size)};
  const cv::Point margin(params.filter_size, params.filter_size);
  for_each_cell(flow.size() - cv::Size(2 * margin), [&](cv::Point inner) {
    const cv::Point cell = inner + margin;
    flow.set(cell, trilateral_mean(input, guide, cell, median.at(cell), params));
  });
}

cv::Mat1f median_filter_1d(const cv::Mat1f& src, bool horizontal, int size) {
  // For an even size the window reaches one cell further back than ahead, and the result is the
  // upper of the two middle values.
  const int middle = size / 2;
  const cv::Point step = horizontal ? cv::Point(1, 0) : cv::Point(0, 1);
  const cv::Point pad = middle * step;
  cv::Mat1f padded;
  // BORDER_ISOLATED repeats the edge of `src` itself even where it is a view into a larger matrix.
  cv::copyMakeBorder(src, padded, pad.y, pad.y, pad.x, pad.x,
                     cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);

  // An exchange sort up to the middle, of all windows at once.
  std::vector<cv::Mat> samples;
  // Sample i holds the i-th value of every window. The views overlap in `padded`, so each needs
  // its own copy before the exchanges write to it.
  for (int i = 0; i < size; ++i) samples.push_back(padded(cv::Rect(i * step, src.size())).clone());
  cv::Mat smaller;
  // After round i, sample i holds the i-th smallest value of each window, so the rounds can stop
  // at the middle: a size of 5 takes 4 + 3 + 2 = 9 exchanges.
  for (int i = 0; i <= middle; ++i) {
    for (int j = i + 1; j < size; ++j) {
      // The minimum goes to a separate matrix because the maximum still needs both inputs; the
      // swap then hands the old buffer back for the next exchange.
      cv::min(samples[i], samples[j], smaller);
      cv::max(samples[i], samples[j], samples[j]);
      std::swap(samples[i], smaller);
    }
  }
  return samples[middle];
}

}  // namespace qohdr
