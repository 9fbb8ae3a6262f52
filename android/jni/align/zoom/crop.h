// Where, in the other frames of a zoomed capture, the reference's view lies.
#pragma once

#include <qohdr/qohdr.h>

#include <opencv2/core.hpp>

#include "align/yuv_planes.h"

namespace qohdr {

// At a high zoom the view is a small part of the other frames. They are then first magnified by a
// whole factor, so that the alignment works at nearly the reference's own resolution.
struct ZoomCrop {
  int factor = 1;
  cv::Rect window;  // the part of a frame that is magnified to its full size
  cv::Rect region;  // the reference's view in a frame, after that
};

// `meta.cropSize` clipped to the frame. An empty one stands for the whole frame.
cv::Rect reference_view(const HDRMetaData& meta, cv::Size frame);

ZoomCrop plan_zoom_crop(cv::Rect view, float zoom, cv::Size frame);

// Overwrites the frame with its magnified window.
void magnify_window(const YuvPlanes& frame, const ZoomCrop& crop);

}  // namespace qohdr
