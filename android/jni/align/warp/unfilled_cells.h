// Where a warp has nothing of the frame to show.
//
// A warp by a level-1 flow (gpu_remap_yuv_by_flow) clamps its reads at the source's edge. A
// destination pixel whose source lies beyond that edge shows the edge's last row or column,
// stretched: a streak that belongs to no part of the scene. Later stages must not trust the frame
// there, and learn it from a map of cells.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"
#include "image/cell_map.h"

namespace qohdr {

// The map (image/cell_map.h) of the cells covering `window`, 255 where the warp by `flow` reads
// some pixel of the cell more than two pixels beyond the outer pixels of `source`, 0 elsewhere.
// `window` is where the destination lies in the source, as the warp's origin and destination size
// give it.
cv::Mat unfilled_cells(const Flow& flow, cv::Size source, cv::Rect window);

}  // namespace qohdr
