/*
 * Plans, from the zoom and the reference's view, which window of a frame to magnify and where the
 * view then lies, and carries that out on the pixels. The plan needs sizes alone; magnify_window()
 * later applies it in place. A factor of 1 tells both steps to leave the frame as it is.
 */
#include "align/zoom/crop.h"

#include <algorithm>
#include <cstdint>

#include "support/log.h"

namespace qohdr {
namespace {

struct ZoomRange {
  float from_zoom;
  int factors[2];  // the first whose window holds the view is taken
};
// Must stay in falling order of from_zoom, as the first range reached is taken: zoom 10 tries 6,
// then 4.
constexpr ZoomRange kZoomRanges[] = {{15, {8, 6}}, {8, {6, 4}}, {3, {4, 2}}};

int crop_factor(cv::Size view, float zoom, cv::Size frame) {
  const auto range = std::ranges::find_if(
      kZoomRanges, [zoom](const ZoomRange& candidate) { return zoom >= candidate.from_zoom; });
  if (range == std::end(kZoomRanges)) return 1;
  // In a 4000 x 3000 frame at zoom 10, a 700 x 500 view is too wide for 4000 / 6 = 666 but fits
  // 1000 x 750, which gives 4.
  for (const int factor : range->factors) {
    if (view.width < frame.width / factor && view.height < frame.height / factor) return factor;
  }
  return 1;
}

// `rect` must be no larger than `frame`, or std::clamp's bounds cross.
cv::Rect moved_inside(cv::Rect rect, cv::Size frame) {
  return {std::clamp(rect.x, 0, frame.width - rect.width),
          std::clamp(rect.y, 0, frame.height - rect.height), rect.width, rect.height};
}

int round_up_to_even(int value) { return (value + 1) / 2 * 2; }

}  // namespace

cv::Rect reference_view(const HDRMetaData& meta, cv::Size frame) {
  const auto field = [&](int i) { return int64_t{static_cast<int32_t>(meta.cropSize[i])}; };
  // In 64 bits, so that a corner plus a side cannot overflow in the intersection.
  const cv::Rect_<int64_t> crop(field(0), field(1), field(2), field(3));
  const cv::Rect_<int64_t> whole(0, 0, frame.width, frame.height);
  return crop.empty() ? whole : crop & whole;
}

ZoomCrop plan_zoom_crop(cv::Rect view, float zoom, cv::Size frame) {
  const int factor = crop_factor(view.size(), zoom, frame);
  if (factor == 1) return {.window = {{}, frame}, .region = view};

  const cv::Size size(round_up_to_even(frame.width / factor),
                      round_up_to_even(frame.height / factor));
  const cv::Point margin((size.width - view.width) / 2, (size.height - view.height) / 2);
  const cv::Rect window = moved_inside({view.tl() - margin, size}, frame);
  // Taken after the clamping, which leaves the view off centre near the frame's edge.
  const cv::Point offset = view.tl() - window.tl();
  HDR_LOGD(
      "==== loc x right val : %d  left val : %d  loc y right val : %d left val : %d  width : %d "
      "height : %d ====",
      view.br().x + offset.x, window.x, view.br().y + offset.y, window.y, frame.width,
      frame.height);
  // The window was rounded up, so the factor can carry the region a little past the frame's edge.
  return {factor, window, moved_inside({offset * factor, view.size() * factor}, frame)};
}

void magnify_window(const YuvPlanes& frame, const ZoomCrop& crop) {
  if (crop.factor == 1) return;
  // Copied out first, since the resize overwrites the pixels it would read.
  const YuvPlanes window = YuvPlanes::allocate(crop.window.size());
  frame(crop.window).copy_to(window);
  window.resize_to(frame);
}

}  // namespace qohdr
