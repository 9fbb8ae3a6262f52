/*
 * Places patches of one size along each axis, then crosses the two axes into a grid whose cells
 * are numbered row by row.
 */
#include "depurple/patch_grid.h"

#include <algorithm>

namespace qoa_deblur {
namespace {

cv::Rect area_of(cv::Range x, cv::Range y) { return {x.start, y.start, x.size(), y.size()}; }

}  // namespace

// Extent 1920 with patch 672 and least overlap 2 gives count 3, spare 2016 % 1920 = 96, overlap 48
// and stride 576, so patches start at 0, 624 and 1248. Later members are computed from earlier
// ones, so their declaration order matters.
PatchAxis::PatchAxis(int extent, int patch, int least_overlap)
    : extent(extent),
      patch(patch),
      count(extent / (patch - least_overlap) + 1),
      spare(patch * count % extent),
      overlap(count > 1 ? spare / (count - 1) : least_overlap),
      stride(patch - (count > 1 ? 2 * overlap : overlap)) {}

cv::Range PatchAxis::source(int i) const {
  return {std::min(origin(i), extent), std::min(origin(i) + patch, extent)};
}

int PatchAxis::share_start(int i) const {
  if (i == 0) return 0;
  return i == count ? extent : std::min(origin(i) + overlap / 2, extent);
}

PatchGrid::PatchGrid(cv::Size chroma)
    : columns(chroma.width, PatchConfig::patchWidth, PatchConfig::overlapW),
      rows(chroma.height, PatchConfig::patchHeight, PatchConfig::overlapH) {}

Patch PatchGrid::patch(int k) const {
  const cv::Point cell(k % columns.count, k / columns.count);
  return {cell, area_of(columns.source(cell.x), rows.source(cell.y)),
          area_of(columns.share(cell.x), rows.share(cell.y))};
}

}  // namespace qoa_deblur
