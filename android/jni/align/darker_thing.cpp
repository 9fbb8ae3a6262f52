#include "align/darker_thing.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "align/flow/flow.h"
#include "align/zoom/cut_out.h"
#include "image/cell_map.h"

namespace qohdr {
namespace {

// The cells of a frame of `frame` size where, aligned, it still shows its thing at its own place:
// `cut`, the pixels of `area` that the cut-out replaced, moved by the thing's `motion` in pixels,
// and not where the cut-out replaced them. The deghosting finds a moved part of the dark frame by
// its tones, and repaints only what a large square fits into, so as to leave the dark frame's own
// highlights where water or leaves moved a little. Where the frame's thing lay, it missed the
// horns of the crescent that a thing leaves which moved about as far as it is wide, and parts of
// a thing whose tones are like those of what it covers: a horn or a patch of the thing stood
// there in the fused picture.
cv::Mat cells_where_the_thing_lay(const cv::Mat& cut, cv::Rect area, cv::Point2f motion,
                                  cv::Size frame) {
  constexpr int kOutlineGaps = 9;  // pixels: where both warps agree within the thing, none is cut
  constexpr double kLeastCover = 1.0 / 8;  // of a cell's pixels, that show the thing
  // The whole cells over the area and over where the motion takes it.
  const cv::Point reach(cvCeil(std::abs(motion.x)) + kMapCell,
                        cvCeil(std::abs(motion.y)) + kMapCell);
  const cv::Rect near((area.tl() - reach) / kMapCell, (area.br() + reach) / kMapCell);
  const cv::Rect cells = near & cv::Rect({}, cells_covering(frame));
  const cv::Rect window(cells.tl() * kMapCell, cells.size() * kMapCell);
  cv::Mat1b thing(window.size(), 0), lay(window.size(), 0), moved;
  cv::morphologyEx(cut, thing(area - window.tl()), cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, {kOutlineGaps, kOutlineGaps}));
  const cv::Matx23d by_motion(1, 0, motion.x, 0, 1, motion.y);
  cv::warpAffine(thing, moved, by_motion, window.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT);
  moved.setTo(0, thing);
  // Within the frame: a short last cell ends at its edge.
  const cv::Rect in_frame = (cv::Rect({}, frame) - window.tl()) & cv::Rect({}, window.size());
  moved(in_frame).copyTo(lay(in_frame));
  cv::Mat1f cover;
  cv::resize(cv::Mat1f(lay), cover, cells.size(), 0, 0, cv::INTER_AREA);
  cv::Mat result(cells_covering(frame), CV_8UC1, cv::Scalar(0));
  result(cells).setTo(255, cover >= 255 * kLeastCover);
  return result;
}

}  // namespace

std::optional<DarkerFramesThing> darker_frames_thing(const DisRefPyramid& reference,
                                                     const DisFlowPyramid& frame,
                                                     const cv::Mat& luma, const cv::Mat& curve,
                                                     Flow& flow) {
  Flow after_camera{flow.x.clone(), flow.y.clone()};
  std::optional<zoom::MovedThing> thing =
      zoom::thing_that_moved_far(after_camera, reference[1].img, frame[1]);
  if (!thing) return {};
  thing->motion =
      0.5f * zoom::motion_at_full_size(*thing, reference[0].img, luma, curve, /*darker=*/true);
  flow = after_camera;
  return DarkerFramesThing{*thing, {flow.x + thing->motion.x, flow.y + thing->motion.y}, curve};
}

cv::Mat cut_out_darker_frames_thing(const DarkerFramesThing& found, const cv::Mat& reference,
                                    GpuPlanes unaligned, GpuPlanes aligned) {
  const cv::Size size = reference.size();
  const cv::Rect area = zoom::cut_out_area(found.thing, size, /*darker=*/true, reference);
  if (area.empty()) return {};
  GpuFrame followed(size);
  warp_on_gpu(unaligned, followed.planes(), found.flow);
  const MappedPlanes drawn(followed.planes());
  const MappedPlanes out(aligned);
  const cv::Mat before = out.planes().y(area).clone();
  zoom::cut_out_the_thing(out.planes(), drawn.planes(), {}, reference, /*reference_uv=*/{},
                          found.curve, /*darker=*/true, found.thing, area);
  return cells_where_the_thing_lay(out.planes().y(area) != before, area,
                                   kLumaPerLevel1Pixel * found.thing.motion, size);
}

}  // namespace qohdr
