#include "deghost/moved_lights.h"

#include <opencv2/imgproc.hpp>

#include "deghost/channels.h"
#include "deghost/map_filters.h"
#include "gpu/cl_image.h"
#include "image/clipped.h"
#include "image/components.h"
#include "image/resized.h"
#include "neon/nv12.h"

namespace qohdr {
namespace {

cv::Mat stretched(const cv::Mat& image, cv::Size size) {
  return resized(image, size, cv::INTER_NEAREST);
}

}  // namespace

cv::Mat lights_only_the_reference_shows(const cv::Mat& moved, const cv::Mat& mask,
                                        const cv::Mat& shot_darkest,
                                        const cv::Mat& reference_darkest) {
  const cv::Mat white = reference_darkest >= kClippedLevel;
  const cv::Mat moved_white = white & moved;
  const int lights_elsewhere = cv::countNonZero(~white & (shot_darkest >= kClippedLevel));
  if (cv::countNonZero(moved_white) == 0 || lights_elsewhere == 0) return {};
  const cv::Mat still_white = white & ~moved & still_in(mask);
  cv::Mat lights = cv::Mat::zeros(white.size(), CV_8UC1);
  lights.setTo(kMarked, moved_white & ~regions_touching(white, still_white));
  const int shown = cv::countNonZero(lights);
  return shown > 0 && 2 * lights_elsewhere >= shown ? lights : cv::Mat();
}

void show_as_the_reference(const GpuFrame& frame, const cv::Mat& reference_nv12,
                           const cv::Mat& lights) {
  MappedMat luma(*frame.y);
  MappedMat chroma(*frame.uv);
  stretched(nv12_luma(reference_nv12), luma.size()).copyTo(luma, stretched(lights, luma.size()));
  stretched(nv12_chroma(reference_nv12), chroma.size())
      .copyTo(chroma, stretched(lights, chroma.size()));
}

cv::Mat show_moved_lights_as_the_reference(const GpuFrame& dark_frame,
                                           const GpuFrame& reference_frame, const BinnedFrame& dark,
                                           const BinnedFrame& reference, const cv::Mat& moved,
                                           const cv::Mat& mask) {
  cv::Mat lights = lights_only_the_reference_shows(moved, mask, channel_min(dark.bgr),
                                                   channel_min(reference.bgr));
  if (lights.empty()) return lights;
  // A binned pixel at a light's edge takes in what lies beside it, in its chroma too, and is white
  // in no channel or not in all: the dark frame would show the room in a band of that width along
  // the light's edge. So the light reaches one binned pixel further, to the reference's own white
  // at full size.
  cv::Mat reach = lights.clone();
  dilate_square(reach, kOnePixelAround);
  const cv::Size size = reference_frame.size();
  const cv::Mat reference_nv12 = download_frame(reference_frame);
  show_as_the_reference(dark_frame, reference_nv12,
                        stretched(lights, size) | (stretched(reach, size) &
                                                   (nv12_luma(reference_nv12) >= kClippedLevel)));
  return lights;
}

}  // namespace qohdr
