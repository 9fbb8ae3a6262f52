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

// What successive captures of one scene keep, so that they look alike: the fusion's decisions and
// the number of faces. The capture that finds the same scene again repeats them; one that does not
// records its own. Captures run one at a time.
struct SceneLock {
  Face_relate_para record{0.15};
  int face_count = -1;
};

SceneLock scene_lock;

int count_faces(SceneLock& lock, const cv::Mat& reference, const Capture& capture) {
  constexpr float kPortraitZoom = 2;  // from here on there is a person, found or not

  const cv::Mat thumbnail = face_thumbnail(reference);
  if (update_face_lock(lock.record, thumbnail, /*is_magnet_lock=*/true, {})) {
    HDR_LOGD("last Face Num %d\n", lock.face_count);
  } else if (capture.host_faces && capture.host_faces->face_count >= 1) {
    lock.face_count = capture.host_faces->face_count;
    HDR_LOGD("new Face Num %d with rotate %d from meta\n", lock.face_count, capture.rotate);
  } else {
    lock.face_count = static_cast<int>(face_finder(capture.rotate)(thumbnail).size());
    HDR_LOGD("new Face Num %d with rotate %d using detector. hdr_face_info addr: %p\n",
             lock.face_count, capture.rotate, capture.host_faces);
  }
  if (capture.args.meta.zoom >= kPortraitZoom) {
    lock.face_count = 1;
    HDR_LOGD("reset Face Num with zoom %f\n", capture.args.meta.zoom);
  }
  return lock.face_count;
}

// Nothing runs if there is no face.
std::optional<FaceTask> start_portrait_mask(SceneLock& lock, Capture& capture, int ref) {
  const int face_num = count_faces(lock, capture.images[ref], capture);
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
  // A burst of another count fails the check below, and gets its first frame.
  capture.fallback = capture.frame(0);
  QO_ASSERT(capture.frame_count() == 2 || capture.frame_count() == 3);
  burst.branch.log_inputs("hdrImplement_bokeh");
  sort_binned_ascending(capture);
  capture.fallback = capture.frame(capture.frame_count() - 1);
  return crop_is_inside(capture.args.meta, capture.size());
}

int choose_reference(CaptureBurst& burst) { return burst.capture.frame_count() - 1; }

void align(CaptureBurst& burst) {
  burst.face_search = start_portrait_mask(scene_lock, burst.capture, burst.reference);
  burst.face_lock = &scene_lock.record;
  // Without a face to look for, the fusion is told of a blank person.
  if (!burst.face_search) burst.faces = {cv::Mat::zeros(100, 100, CV_8UC1)};
  align_by_zoom(burst);
}

void deghost(CaptureBurst& burst) {
  const Deghost deghost = burst.deghosting();
  if (burst.frames.count() == 3) {
    burst.verdict =
        deghost.deghost_process(burst.frames.y, burst.frames.uv, burst.dark_masks, burst.thumbnails,
                                burst.reference, /*zsl_uv=*/{},
                                /*align_flag=*/false, burst.frames.unfilled, burst.frames.filled());
  } else {
    deghost.deghost_process_bokeh(burst.frames.y, burst.frames.uv, burst.dark_masks,
                                  burst.thumbnails, burst.reference);
  }
}

}  // namespace bokeh_capture
}  // namespace qohdr
