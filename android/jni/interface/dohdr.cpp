#include <qohdr/qohdr.h>

#include <algorithm>

#include "interface/capture_session.h"
#include "interface/results.h"
#include "support/timer.h"

using namespace qohdr;

namespace {

YuvPlanes packed_planes(unsigned char* frame, int width, int height) {
  return {cv::Mat(height, width, CV_8UC1, frame),
          cv::Mat(height / 2, width / 2, CV_8UC2, frame + int64_t{width} * height)};
}

}  // namespace

int dohdr(const std::vector<unsigned char*>& frame_ptrs, int width, int height,
          unsigned char* output) {
  constexpr float kLuxIndex = 270;
  return exported_entry(__func__, [&] {
    const MyTrace trace("dohdr");
    const MyTimer timer("dohdr ALL");
    if (frame_ptrs.empty() || std::ranges::count(frame_ptrs, nullptr) > 0) return kFailed;
    if (width < 1 || height < 1 || !output) return kFailed;

    Capture capture;
    for (unsigned char* frame : frame_ptrs) {
      const YuvPlanes planes = packed_planes(frame, width, height);
      capture.images.push_back(planes.y);
      capture.images_uv.push_back(planes.uv);
    }
    capture.output = packed_planes(output, width, height);
    capture.fallback = capture.frame(capture.frame_count() / 2);
    capture.lux_index = kLuxIndex;
    capture.rotate = -1;
    capture.args.meta.config.camera_id = REAR_CAMERA1;

    if (!CaptureSession().run(hdrImplement, capture)) return kFailed;
    HDR_LOGD("output file, %d, %dx%d", __LINE__, width, height);
    return kDone;
  });
}
