// How a chroma plane is cut into overlapping patches of the network's size. All lengths are in
// chroma samples.
#pragma once

#include <opencv2/core.hpp>

namespace qoa_deblur {

struct PatchConfig {
  static constexpr int batch = 4;  // patches in one run of the network
  static constexpr int patchHeight = 512;
  static constexpr int patchWidth = 672;
  static constexpr int channels = 2;  // in and out

  // The least by which neighbours overlap.
  static constexpr int overlapH = 20;
  static constexpr int overlapW = 2;
};

// The patches along one direction. What they have to spare is spread evenly over their overlaps.
struct PatchAxis {
  PatchAxis(int extent, int patch, int least_overlap);

  // What patch i reads; at the far edge that may be less than a whole patch, or nothing.
  cv::Range source(int i) const;
  // What patch i writes. Neighbours meet in the middle of their overlap.
  cv::Range share(int i) const { return {share_start(i), share_start(i + 1)}; }

  int extent;
  int patch;
  int count;
  int spare;
  int overlap;
  int stride;  // the part of a patch that no neighbour reads

 private:
  int origin(int i) const { return i * (overlap + stride); }
  int share_start(int i) const;
};

struct Patch {
  cv::Point cell;  // column and row in the grid
  cv::Rect source;
  cv::Rect share;  // the shares of all patches tile the plane
};

struct PatchGrid {
  // The plane is not empty.
  explicit PatchGrid(cv::Size chroma);

  int patch_count() const { return columns.count * rows.count; }
  int batch_count() const { return (patch_count() - 1) / PatchConfig::batch + 1; }

  // Patches are numbered row by row.
  Patch patch(int k) const;

  PatchAxis columns;
  PatchAxis rows;
};

}  // namespace qoa_deblur
