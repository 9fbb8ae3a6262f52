// The bokeh and super-resolution captures: two or three frames with the brightest as the reference.
// The darker ones only restore highlights, and keep away from the person.
#include <optional>

#include "align/local_align.h"
#include "capture/branch_scope.h"
#include "capture/faces/face_tasks.h"
#include "capture/frame_order.h"
#include "deghost/deghost.h"
#include "fusion/merge_mertens.h"
#include "fusion/statistics/face_lock.h"
#include "support/capture_state.h"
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
std::optional<FaceTask> start_portrait_mask(const Capture& capture, int ref) {
  const int face_num = count_faces(capture.images[ref], capture);
  get_hdr_debug_info()->face_num = face_num;
  if (face_num > 0) return FaceTask::find_person(capture.frame(ref), capture.rotate);
  HDR_LOGD("no face!!!\n");
  return std::nullopt;
}

}  // namespace

void hdrImplement_bokeh(Capture& capture) {
  BranchScope branch(capture, {"IB", "hdrImplement_bokeh", "hdrImplement_bokeh ALL"});
  const HdrImplementArgs& args = capture.args;
  const std::vector<cv::Mat>& images = capture.images;
  HDR_LOGD("!!!!!!!!!!!QOAI HDR BOKEH!!!!!!!!!!\n");
  capture.fallback = capture.frame(0);
  QO_ASSERT(images.size() == 2 || images.size() == 3);
  branch.log_inputs("hdrImplement_bokeh");
  sort_binned_ascending(capture);
  const int ref = capture.frame_count() - 1;
  capture.fallback = capture.frame(ref);

  branch.begin_stage(stage::kStartOpencl);
  branch.start_opencl();
  if (branch.ends_for_lack_of_opencl()) return;
  branch.dump_inputs();

  branch.begin_stage(stage::kPickReference);
  HDR_LOGD("Pick %d as ref\n", ref);
  branch.begin_stage(stage::kAlign);
  if (!crop_is_inside(args.meta, capture.size())) {
    capture.deliver_fallback();
    return;
  }
  GpuFrames frames(capture.frame_count(), capture.size());
  std::optional<FaceTask> person = start_portrait_mask(capture, ref);
  bool align_failed = false;
  localAlign(args).process_zoom(images, capture.images_uv, frames.y, frames.uv, ref, align_failed);
  branch.dump_aligned(frames);

  branch.begin_deghosting(ref);
  std::vector<cv::Mat> dark_masks;
  HDRData small_frames;
  if (frames.count() == 3) {
    Deghost(args).deghost_process(frames.y, frames.uv, dark_masks, small_frames, ref);
  } else {
    Deghost(args).deghost_process_bokeh(frames.y, frames.uv, dark_masks, small_frames, ref);
  }
  branch.dump_deghosted(frames);
  HDR_LOGD("deghost finished\n");

  branch.begin_stage(stage::kFuse);
  HDR_LOG_HERE();
  // Without a face to look for, the fusion is told of a blank person.
  const FaceMask faces = person ? person->join() : FaceMask{cv::Mat::zeros(100, 100, CV_8UC1)};
  const SharedImage fused = MyMergeMertens(capture.opencl_ready, args)
                                .process_0mm({.y_images = std::move(frames.y),
                                              .uv_images = std::move(frames.uv),
                                              .dark_masks = std::move(dark_masks),
                                              .faces = faces},
                                             small_frames, capture.output.uv);
  if (args.host_wants_output()) read_fused_luma(*fused, capture.output.y);
  branch.dump_result(capture.output);
  branch.finish();
}

}  // namespace qohdr
