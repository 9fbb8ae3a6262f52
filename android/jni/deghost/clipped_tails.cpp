#include "deghost/clipped_tails.h"

#include "deghost/tone_curves.h"

namespace qohdr {

ClippedTails clipped_tails(const Burst& burst, std::span<const ClImage> tables,
                           const cv::Mat& still) {
  static_assert(sizeof(CellTails) == 9 * sizeof(int));
  ClippedTails tails;
  tails.cells = tail_cells(burst.size());
  ClImage sums(tails.cells, CV_32SC(9));
  ocl_clipped_cell_tails(*burst.frames[1].y, *burst.frames[1].uv, *burst.frames[0].y,
                         *burst.frames[0].uv, ClImage(still), kBinning, tables, kDarkeningClip,
                         sums);
  tails.of.resize(tails.cells.area());
  cv::Mat into(tails.cells, CV_32SC(9), tails.of.data());
  sums.download(into);
  return tails;
}

}  // namespace qohdr
