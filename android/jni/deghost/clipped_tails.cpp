#include "deghost/clipped_tails.h"

#include <algorithm>

#include "support/thread_pool.h"

namespace qohdr {
namespace {

constexpr int kBinning = 4;  // of the still mask

// The levels at which the retone looks a frame up in its tables: the colour in float, as the GPU
// converts it, each channel rounded to the nearest entry. y is CV_8UC1 with an even number of
// rows, uv its CV_8UC2 chroma.
cv::Mat table_levels(const cv::Mat& y, const cv::Mat& uv) {
  const auto entry = [](float level) {
    return static_cast<uint8_t>(std::clamp(level + 0.5f, 0.0f, 255.0f));
  };
  cv::Mat levels(y.size(), CV_8UC3);
  for (int row = 0; row < y.rows; ++row) {
    const uint8_t* luma = y.ptr(row);
    const cv::Vec2b* chroma = uv.ptr<cv::Vec2b>(row / 2);
    cv::Vec3b* out = levels.ptr<cv::Vec3b>(row);
    for (int x = 0; x < y.cols; ++x) {
      const float u = chroma[x / 2][0] - 128.0f, v = chroma[x / 2][1] - 128.0f;
      const float blue = 1.773f * u, green = -0.344f * u - 0.714f * v, red = 1.403f * v;
      out[x] = {entry(luma[x] + blue), entry(luma[x] + green), entry(luma[x] + red)};
    }
  }
  return levels;
}

}  // namespace

ClippedTails clipped_tails(const Burst& burst, const ToneCurves& curves, const cv::Mat& still) {
  constexpr int kCell = kClippedTailCell;
  constexpr int kClippedLevels = 256 - kDarkeningClip;
  // Of each channel, the step at each clipped level.
  std::array<std::array<int, kClippedLevels>, 3> step{};
  for (int c = 0; c < 3; ++c) {
    for (int level = kDarkeningClip; level < 256; ++level) {
      step[c][level - kDarkeningClip] = curves[c].data[level] - curves[c].data[kDarkeningClip - 1];
    }
  }
  // The frames are seen a row of cells at a time, the dark frame's only where the reference
  // clips. Other repaints may read them side by side, so they are copied, not mapped.
  cv::Mat dark_y, dark_uv, reference_y, reference_uv;
  burst.frames[0].y->download(dark_y);
  burst.frames[0].uv->download(dark_uv);
  burst.frames[1].y->download(reference_y);
  burst.frames[1].uv->download(reference_uv);
  const auto rows_of = [](const cv::Mat& y, const cv::Mat& uv, int top, int bottom) {
    return table_levels(y.rowRange(top, bottom), uv.rowRange(top / 2, bottom / 2));
  };

  const cv::Size size = burst.size();
  ClippedTails tails;
  tails.cells = {(size.width + kCell - 1) / kCell, (size.height + kCell - 1) / kCell};
  tails.of.resize(tails.cells.area());
  run_side_by_side(tails.cells.height, [&](int row) {
    const int top = row * kCell, bottom = std::min(size.height, top + kCell);
    const cv::Mat reference = rows_of(reference_y, reference_uv, top, bottom);
    cv::Mat dark;
    // The mask's row of each of the cells' rows.
    std::array<const uint8_t*, kCell> trusted{};
    for (int y = top; y < bottom; ++y)
      trusted[y - top] = still.ptr(std::min(y / kBinning, still.rows - 1));
    for (int cell = 0; cell < tails.cells.width; ++cell) {
      const int left = cell * kCell, right = std::min(size.width, left + kCell);
      CellTails& tail = tails.of[row * tails.cells.width + cell];
      // Of each channel: the reference's clipped pixels, their count and their steps; only then,
      // where some clip, the dark frame's levels.
      for (int y = 0; y < bottom - top; ++y) {
        const cv::Vec3b* levels = reference.ptr<cv::Vec3b>(y);
        for (int x = left; x < right; ++x) {
          if (std::max({levels[x][0], levels[x][1], levels[x][2]}) < kDarkeningClip ||
              !trusted[y][std::min(x / kBinning, still.cols - 1)])
            continue;
          for (int c = 0; c < 3; ++c) {
            if (levels[x][c] < kDarkeningClip) continue;
            ++tail[c].clipped;
            tail[c].rises += step[c][levels[x][c] - kDarkeningClip];
          }
        }
      }
      if (tail[0].clipped + tail[1].clipped + tail[2].clipped == 0) continue;
      if (dark.empty()) dark = rows_of(dark_y, dark_uv, top, bottom);
      std::array<std::array<int, 256>, 3> seen{};
      for (int y = 0; y < bottom - top; ++y) {
        const cv::Vec3b* shown = dark.ptr<cv::Vec3b>(y);
        for (int x = left; x < right; ++x) {
          if (!trusted[y][std::min(x / kBinning, still.cols - 1)]) continue;
          for (int c = 0; c < 3; ++c) ++seen[c][shown[x][c]];
        }
      }
      for (int c = 0; c < 3; ++c) {
        for (int level = 255, left_over = tail[c].clipped; level >= 0 && left_over > 0; --level) {
          const int taken = std::min(left_over, seen[c][level]);
          tail[c].tail += taken * level;
          left_over -= taken;
        }
      }
    }
  });
  return tails;
}

}  // namespace qohdr
