#include "deghost/repaint_grain.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "deghost/map_filters.h"
#include "deghost/weight_ramp.h"
#include "gpu/ops/mix.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

constexpr int kRowStep = 16;  // rows: one in so many is measured, which is plenty for one share
// Squared grey levels: the least mean energy of the prediction's detail over the still pixels that
// tells something. Where they are flat, as a burnt-out sky is, their share is the rounding's.
constexpr double kLeastDetailEnergy = 1;
// Squared grey levels: the energy above that floor, summed over the measured pixels, at which a
// measured share is trusted by half, and the rest taken from a fallback. It is a level more than
// the floor over a thousand measured pixels, a patch of some 128 x 128 pixels of the frame: the
// share of a few still cells, as where nearly all of the frame is repaired, says too little to
// blur a whole repaint by, and a share that would jump from the measured one to the fallback as
// such cells come and go moves by little instead.
constexpr double kHalfTrustedEnergy = 1024;
constexpr int kBinomial[5] = {1, 4, 6, 4, 1};  // the blur's taps, along each axis; they sum to 16

// Row `y` of `luma` less its 5 x 5 binomial blur, in columns 2 to width - 3 of `detail`; the rows
// from y - 2 to y + 2 must be there. `columns` is room for the blur's vertical sums.
void fine_detail_of_row(const cv::Mat& luma, int y, std::vector<int>& columns,
                        std::vector<float>& detail) {
  const uint8_t* rows[5];
  for (int i = 0; i < 5; ++i) rows[i] = luma.ptr<uint8_t>(y - 2 + i);
  // A local count, since a store through `column` might otherwise change luma.cols and keep the
  // loop from being vectorised.
  const int cols = luma.cols;
  int* column = columns.data();
  for (int x = 0; x < cols; ++x)
    column[x] = kBinomial[0] * rows[0][x] + kBinomial[1] * rows[1][x] + kBinomial[2] * rows[2][x] +
                kBinomial[3] * rows[3][x] + kBinomial[4] * rows[4][x];
  const uint8_t* row = rows[2];
  float* out = detail.data();
  for (int x = 2; x < cols - 2; ++x) {
    const int blur = kBinomial[0] * column[x - 2] + kBinomial[1] * column[x - 1] +
                     kBinomial[2] * column[x] + kBinomial[3] * column[x + 1] +
                     kBinomial[4] * column[x + 2];
    out[x] = static_cast<float>(256 * row[x] - blur) * (1.0f / 256);
  }
}

// How far each pixel of a row counts as still, from the row of the dilated repair whose squares,
// `scale` pixels wide, cover it: wholly where its square is 0, and otherwise partly, by the part
// that the repair leaves. Pixels beyond the first `squares` squares count as neither.
void stillness_of_row(const uint8_t* near_moved, int squares, int scale, std::vector<float>& still,
                      std::vector<float>& partly) {
  std::fill(still.begin(), still.end(), 0.0f);
  std::fill(partly.begin(), partly.end(), 0.0f);
  for (int cell = 0; cell < squares; ++cell) {
    if (near_moved[cell] == 0)
      std::fill_n(still.begin() + cell * scale, scale, 1.0f);
    else
      std::fill_n(partly.begin() + cell * scale, scale,
                  static_cast<float>(kFullWeight - near_moved[cell]) / kFullWeight);
  }
}

// Sums over the measured pixels, each weighed by how far it counts as still.
struct DetailSums {
  double shared = 0;  // of the prediction's detail times the frame's
  double energy = 0;  // of the prediction's detail squared
  double pixels = 0;

  // Adds a row's pixels from column 2 on, as fine_detail_of_row() gives their detail, each weighed
  // by `weight`; the last few, short of a vector, are left.
  void add_row(const std::vector<float>& weight, const std::vector<float>& predicted,
               const std::vector<float>& own) {
    constexpr int kLanes = 8;  // partial sums, side by side, so that the sums take vectors
    float row_shared[kLanes] = {};
    float row_energy[kLanes] = {};
    float row_pixels[kLanes] = {};
    const int width = static_cast<int>(weight.size());
    for (int x = 2; x + kLanes <= width - 2; x += kLanes) {
      for (int lane = 0; lane < kLanes; ++lane) {
        const float product = predicted[x + lane] * own[x + lane];
        const float square = predicted[x + lane] * predicted[x + lane];
        row_shared[lane] += weight[x + lane] * product;
        row_energy[lane] += weight[x + lane] * square;
        row_pixels[lane] += weight[x + lane];
      }
    }
    for (int lane = 0; lane < kLanes; ++lane) {
      shared += row_shared[lane];
      energy += row_energy[lane];
      pixels += row_pixels[lane];
    }
  }

  // The share these sums measure, drawn towards `fallback` as the energy above the floor thins.
  double share_or(double fallback) const {
    if (energy == 0) return fallback;
    const double measured = std::clamp(shared / energy, 0.0, 1.0);
    const double evidence = std::max(0.0, energy - kLeastDetailEnergy * pixels);
    const double trust = evidence / (evidence + kHalfTrustedEnergy);
    return fallback + trust * (measured - fallback);
  }
};

}  // namespace

float shared_fine_detail(const GpuFrame& prediction, const GpuFrame& frame, const cv::Mat& repair) {
  QO_ASSERT(prediction.size() == frame.size() && repair.type() == CV_8UC1 && !repair.empty());
  const MappedMat predicted(std::as_const(*prediction.y));
  const MappedMat own(std::as_const(*frame.y));
  const int scale = std::max(1, predicted.cols / repair.cols);
  // A square is wholly still when the repair takes nothing of it nor of its neighbours: the blur
  // carries a repaired square's detail a little way over its border, and the stretched repair
  // reaches the neighbours' centres. A square the repair takes only a part of is still in the
  // rest, mostly where the exposures' mismatch rather than a thing that moved marked it: weighed by
  // that rest, such squares are the evidence next best to the wholly still ones, and counted apart.
  cv::Mat moved = cv::min(repair, kFullWeight);
  dilate_square(moved, kOnePixelAround);
  const int width = predicted.cols;
  std::vector<int> columns(width);
  std::vector<float> predicted_detail(width), own_detail(width), still(width), partly(width);
  DetailSums wholly_still;
  DetailSums partly_still;
  // The rows and columns next to the edges are left, where the blur would mirror the frame.
  for (int y = 2; y < predicted.rows - 2; y += kRowStep) {
    stillness_of_row(moved.ptr<uint8_t>(std::min(y / scale, moved.rows - 1)),
                     std::min(moved.cols, width / scale), scale, still, partly);
    fine_detail_of_row(predicted, y, columns, predicted_detail);
    fine_detail_of_row(own, y, columns, own_detail);
    wholly_still.add_row(still, predicted_detail, own_detail);
    partly_still.add_row(partly, predicted_detail, own_detail);
  }
  // The wholly still pixels tell best; as they thin, the share falls back on what the partly still
  // ones show, and as those thin too, on keeping all.
  return static_cast<float>(wholly_still.share_or(partly_still.share_or(1)));
}

namespace {

// `exact_cells`: each pixel of `repair` stands for exactly 8 x 8 pixels of the frame, instead of
// being stretched over it.
void blend_keeping_shared_detail(const GpuFrame& frame, const GpuFrame& prediction,
                                 const cv::Mat& repair, bool exact_cells) {
  const float keep = shared_fine_detail(prediction, frame, repair);
  HDR_LOGD("the repaint keeps %.2f of its fine detail", keep);
  const ClImage weight(repair);
  if (exact_cells) {
    ocl_mix_y_keeping_detail_v2(*prediction.y, *frame.y, weight, kMixFactor, keep);
    ocl_mix_uv_v2(*prediction.uv, *frame.uv, weight, kMixFactor);
  } else {
    ocl_mix_y_keeping_detail(*prediction.y, *frame.y, weight, kMixFactor, keep);
    ocl_mix_uv(*prediction.uv, *frame.uv, weight, kMixFactor);
  }
}

}  // namespace

void blend_matching_grain(const GpuFrame& frame, const GpuFrame& prediction,
                          const cv::Mat& repair) {
  blend_keeping_shared_detail(frame, prediction, repair, /*exact_cells=*/false);
}

void blend_matching_grain_v2(const GpuFrame& frame, const GpuFrame& prediction,
                             const cv::Mat& repair) {
  blend_keeping_shared_detail(frame, prediction, repair, /*exact_cells=*/true);
}

}  // namespace qohdr
