/*
 * Pads the image to a whole number of tiles, builds a table for each tile in parallel, and then
 * maps the pixels of the unpadded source by blending tables. A grid of one tile has a single
 * table, which is looked up directly. The padded copy and the tables are members that apply()
 * refills, so they are working memory and carry no result from one call to the next.
 */
#include "finish/tiled_equalize/w_clahe.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "finish/tiled_equalize/percentile_table.h"
#include "neon/rows.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// The tiles whose centres lie on either side of a pixel, along one axis.
struct NearestTiles {
  // The centre of tile k lies at (k + 0.5) tile lengths, hence the half subtracted here. With
  // tiles of 100 pixels, position 120 gives 0.7: tile 0 weighs 0.3 and tile 1 weighs 0.7.
  NearestTiles(int position, int tile_length, int tile_count) {
    const float inverse_length = 1.0f / static_cast<float>(tile_length);
    const float in_tiles = static_cast<float>(position) * inverse_length - 0.5f;
    const int before = cvFloor(in_tiles);
    // Outside the outermost centres both indices name the same tile, and as the weights sum to 1,
    // its table applies alone: position 10 gives -0.4, and tile 0 twice.
    first = std::max(before, 0);
    second = std::min(before + 1, tile_count - 1);
    second_weight = in_tiles - static_cast<float>(before);
    first_weight = 1 - second_weight;
  }

  float blend(float at_first, float at_second) const {
    return first_weight * at_first + second_weight * at_second;
  }

  int first, second;
  float first_weight, second_weight;
};

template <typename T>
void interpolate_tables(const cv::Mat& src, const cv::Mat& lut, cv::Size tile, cv::Size grid,
                        cv::Mat& dst) {
  constexpr size_t kLevels = size_t{1} << 8 * sizeof(T);
  std::vector<NearestTiles> columns;
  for (int x = 0; x < src.cols; ++x) columns.emplace_back(x, tile.width, grid.width);

  cv::parallel_for_({0, src.rows}, [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const NearestTiles row(y, tile.height, grid.height);
      const T* upper = lut.ptr<T>(row.first * grid.width);
      const T* lower = lut.ptr<T>(row.second * grid.width);
      const T* in = src.ptr<T>(y);
      T* out = dst.ptr<T>(y);
      for (const NearestTiles& column : columns) {
        // Steps over whole tables from the first of the grid row, so the rows of `lut` must be
        // contiguous. In 8 bits, tile column 2 and level 10 give offset 522.
        const size_t left = column.first * kLevels + *in;
        // The input moves on only after its second read, and the pixel is written after that, so
        // `dst` may be `src`.
        const size_t right = column.second * kLevels + *in++;
        *out++ = cv::saturate_cast<T>(row.blend(column.blend(upper[left], upper[right]),
                                                column.blend(lower[left], lower[right])));
      }
    }
  });
}

// False, with nothing written, for the identity.
template <typename T>
bool look_up(const cv::Mat& src, const cv::Mat& lut, cv::Mat& dst) {
  const T* table = lut.ptr<T>();
  int level = 0;
  while (level < lut.cols && table[level] == level) ++level;
  if (level == lut.cols) return false;
  neon::map_elements<T, T>(
      dst, [table](T value) { return table[value]; }, src);
  return true;
}

}  // namespace

W_CLAHE::W_CLAHE(int tiles_x, int tiles_y, bool propagate_max, float low_factor, float high_factor)
    : limits_{
          .low_factor = low_factor, .high_factor = high_factor, .propagate_max = propagate_max} {
  setTileGrid({tiles_x, tiles_y});
}

// Takes effect at the next apply(), which builds its tables anew.
void W_CLAHE::setFactors(float low_factor, float high_factor) {
  limits_.low_factor = low_factor;
  limits_.high_factor = high_factor;
}

void W_CLAHE::setTileGrid(cv::Size grid) {
  QO_ASSERT(grid.width >= 1 && grid.height >= 1);
  grid_ = grid;
}

bool W_CLAHE::apply(cv::InputArray _src, cv::OutputArray _dst) {
  MyTimer timer("---- W_CLAHE prepare");
  QO_ASSERT(_src.type() == CV_8UC1 || _src.type() == CV_16UC1);
  QO_ASSERT(!_src.empty());
  const cv::Mat src = _src.getMat();
  const cv::Mat tiled = padded_to_grid(src);
  const cv::Size tile(tiled.cols / grid_.width, tiled.rows / grid_.height);
  // In place, the size and type match already, so create() keeps the buffer that `src` refers to.
  _dst.create(src.size(), src.type());
  cv::Mat dst = _dst.getMat();

  timer.restart("---- W_CLAHE HIST");
  make_tables(tiled, tile);

  timer.restart("---- W_CLAHE INTERPOLATION");
  const bool is_8_bit = src.depth() == CV_8U;
  if (lut_.rows == 1) return (is_8_bit ? look_up<uint8_t> : look_up<uint16_t>)(src, lut_, dst);
  (is_8_bit ? interpolate_tables<uint8_t> : interpolate_tables<uint16_t>)(src, lut_, tile, grid_,
                                                                          dst);
  return true;
}

// If either side needs padding, both grow: one that fits already by a pixel for each tile.
cv::Mat W_CLAHE::padded_to_grid(const cv::Mat& src) {
  const cv::Size rest(src.cols % grid_.width, src.rows % grid_.height);
  if (rest == cv::Size(0, 0)) return src;
  // A 100 x 64 image in an 8 x 8 grid grows to 104 x 72, with tiles of 13 x 9. BORDER_ISOLATED
  // keeps pixels around a view out of the padding.
  cv::copyMakeBorder(src, src_ext_, 0, grid_.height - rest.height, 0, grid_.width - rest.width,
                     cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
  return src_ext_;
}

void W_CLAHE::make_tables(const cv::Mat& tiled, cv::Size tile) {
  if (grid_ == cv::Size(1, 1)) {
    lut_ = percentile_table(tiled);
    return;
  }
  lut_.create(grid_.area(), level_count(tiled), tiled.type());
  cv::parallel_for_({0, lut_.rows}, [&](const cv::Range& tiles) {
    for (int k = tiles.start; k < tiles.end; ++k) {
      const cv::Point corner(k % grid_.width * tile.width, k / grid_.width * tile.height);
      // The row has the table's size and type, so copyTo() writes into `lut_` itself, and each
      // thread fills only its own rows.
      tile_table(tiled({corner, tile}), limits_).copyTo(lut_.row(k));
    }
  });
}

}  // namespace qohdr
