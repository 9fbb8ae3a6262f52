// The bokeh and super-resolution captures: two or three frames with the brightest as the reference.
// The darker ones only restore highlights, and keep away from the person.
#include <optional>

#include "capture/capture_mode.h"
#include "capture/faces/face_tasks.h"
#include "capture/frame_order.h"
#include "capture/mode_stages.h"
#include "deghost/deghost.h"
#include "fusion/statistics/face_lock.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {
namespace {

bool crop_is_inside(const HDRMetaData& meta, cv::Size frame) {
  const int64_t x = meta.cropSize[0], y = meta.cropSize[1];
  const int64_t width = meta.cropSize[2], height = meta.cropSize[3];
  return width > 0 && height > 0 && x + width <= frame.width && y + height <= frame.height;
}

// The count is kept while the scene stays the same, so that successive captures look alike.
int count_faces(const cv::Mat& reference, const Capture& capture) {
  constexpr float kPortraitZoom = 2;  // from here on there is a person, found or not
  static int last_face_num = -1;

  const cv::Mat thumbnail = face_thumbnail(reference);
  if (update_face_lock(bokeh_face_para, thumbnail, /*is_magnet_lock=*/true, {})) {
    HDR_LOGD("last Face Num %d\n", last_face_num);
  } else if (capture.host_faces && capture.host_faces->face_count >= 1) {
    last_face_num = capture.host_faces->face_count;
    HDR_LOGD("new Face Num %d with rotate %d from meta\n", last_face_num, capture.rotate);
  } else {
    last_face_num = static_cast<int>(face_finder(capture.rotate)(thumbnail).size());
    HDR_LOGD("new Face Num %d with rotate %d using detector. hdr_face_info addr: %p\n",
             last_face_num, capture.rotate, capture.host_faces);
  }
  if (capture.args.meta.zoom >= kPortraitZoom) {
    last_face_num = 1;
    HDR_LOGD("reset Face Num with zoom %f\n", capture.args.meta.zoom);
  }
  return last_face_num;
}

// Nothing runs if there is no face.
std::optional<FaceTask> start_portrait_mask(Capture& capture, int ref) {
  const int face_num = count_faces(capture.images[ref], capture);
  capture.debug_info.face_num = face_num;
  if (face_num > 0) return FaceTask::find_person(capture.frame(ref), capture.rotate);
  HDR_LOGD("no face!!!\n");
  return std::nullopt;
}

}  // namespace

namespace bokeh_capture {

bool order_frames(CaptureBurst& burst) {
  Capture& capture = burst.capture;
  HDR_LOGD("!!!!!!!!!!!QOAI HDR BOKEH!!!!!!!!!!\n");
  capture.fallback = capture.frame(0);
  QO_ASSERT(capture.frame_count() == 2 || capture.frame_count() == 3);
  burst.branch.log_inputs("hdrImplement_bokeh");
  sort_binned_ascending(capture);
  capture.fallback = capture.frame(capture.frame_count() - 1);
  return crop_is_inside(capture.args.meta, capture.size());
}

int choose_reference(CaptureBurst& burst) { return burst.capture.frame_count() - 1; }

void align(CaptureBurst& burst) {
  burst.face_search = start_portrait_mask(burst.capture, burst.reference);
  // Without a face to look for, the fusion is told of a blank person.
  if (!burst.face_search) burst.faces = {cv::Mat::zeros(100, 100, CV_8UC1)};
  align_by_zoom(burst);
}

void deghost(CaptureBurst& burst) {
  const Deghost deghost(burst.args());
  if (burst.frames.count() == 3) {
    burst.verdict =
        deghost.deghost_process(burst.frames.y, burst.frames.uv, burst.dark_masks, burst.thumbnails,
                                burst.reference, burst.capture.exposures.ev[0]);
  } else {
    deghost.deghost_process_bokeh(burst.frames.y, burst.frames.uv, burst.dark_masks,
                                  burst.thumbnails, burst.reference);
  }
}

}  // namespace bokeh_capture
}  // namespace qohdr
