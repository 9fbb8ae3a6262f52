// The flash capture: three frames, aligned to the brightest. The flash changes the light too much
// for motion to be repaired with confidence, so a scene that moved is delivered unfused.
#include <optional>

#include "align/local_align.h"
#include "capture/capture_mode.h"
#include "capture/frame_order.h"
#include "capture/mode_stages.h"
#include "capture/scene_motion.h"
#include "deghost/deghost.h"
#include "deghost/plane_conversion.h"
#include "gpu/ops/binning.h"
#include "neon/binning.h"
#include "support/check.h"
#include "support/log.h"
#include "support/thread_pool.h"

namespace qohdr {
namespace {

constexpr int kFrames = 3;
constexpr int kReference = 2;

float flash_proportion(const Capture& capture) {
  const auto& s = capture.exposures.sensitivity;
  return s[2] / s[0];
}

// Keeps three frames, darkest first, and tells the stages how the burst was taken.
void order_by_brightness(Capture& capture) {
  HdrImplementArgs& args = capture.args;
  capture.images.resize(kFrames);
  capture.images_uv.resize(kFrames);
  HDR_LOGD("QOAI HDR FLASH SE_TRIGGER %d\n", args.meta.se_trigger);

  const float first = binned_brightness(capture.images[0]);
  args.isSeTrigger =
      first > binned_brightness(capture.images[1]) && first > binned_brightness(capture.images[2]);
  // These exchanges decide only between frames that are equally bright.
  capture.exchange_frames(0, 1);
  if (args.isSeTrigger) capture.exchange_frames(1, 2);
  HDR_LOGD("3frame_flash\n");
  sort_yuv_ascending_8UC1(capture.images, capture.images_uv, nullptr);

  const float proportion = flash_proportion(capture);
  args.ev_pos_value = proportion < 5 ? 0 : proportion < 10 ? 1 : 2;
  HDR_LOGD("flash ev_pos_value, %d, Q4V 0:+6 1:+9 2:+12\n", args.ev_pos_value);
}

// The fusion cannot repair motion, so it is looked for twice: between the two darker frames as they
// were taken, and in the middle one between where the camera's motion alone puts it and where its
// search does. The alignment itself follows the camera where the search found nothing clearly
// better, and a thing that moved further than the search reaches leaves it only such matches.
class MotionCheck {
 public:
  explicit MotionCheck(const std::vector<cv::Mat>& images)
      : global_motion_(global_motion_weight(images[0], images[1])),
        middle_by_homography_(
            globally_aligned_bin4(images[1], images[2], binning_by4_8UC1_neon(images[2]))) {}

  bool scene_moved(const cv::Mat& searched_middle_bin4) const {
    const float local_motion = local_motion_weight(middle_by_homography_, searched_middle_bin4);
    const bool moved = global_motion_ > kMaxMotionWeight || local_motion > kMaxMotionWeight;
    HDR_LOGD("\nFLASH MOTION: !!!!! %f %f %d\n", local_motion, global_motion_, moved);
    return moved;
  }

 private:
  // Binned pixels of a frame of 2048 x 1536, the size to which the measures shrink a larger frame.
  static constexpr int kMaxMovedPixels = 20;
  static constexpr float kMaxMotionWeight = 255.0f * kMaxMovedPixels;  // at 255 a pixel

  const float global_motion_;
  const cv::Mat middle_by_homography_;
};

HDRData binned_frames(const GpuFrames& frames) {
  HDRData small_frames;
  for (int i = 0; i < frames.count(); ++i) {
    const cv::Size chroma_size = frames.y[i]->dims() / 8;
    ClImage y(chroma_size * 2, CV_8UC1), uv(chroma_size, CV_8UC2);
    ocl_binning_yuv_by_4(*frames.y[i], *frames.uv[i], y, uv);
    small_frames.YUV_bin4.push_back(ocl_y_uv_to_mat(y, uv));
  }
  return small_frames;
}

// The frames are aligned onto the brightest, but the fusion keeps the tones of the middle one, or
// of the brightest where the host's first frame was that.
int fusion_reference(const HdrImplementArgs& args) { return args.isSeTrigger ? 2 : 1; }

// What both frame orders do: puts the frames in order and chooses the fallback frame. Returns
// false, so that the fallback frame is delivered unfused, for a front camera: the flash fusion is
// tuned for rear cameras only.
bool order_burst(Capture& capture) {
  QO_ASSERT(capture.frame_count() >= 3);
  order_by_brightness(capture);
  capture.fallback = capture.frame(fusion_reference(capture.args));
  return !capture.args.meta.is_selfie();
}

}  // namespace

namespace flash_capture {

bool order_frames(CaptureBurst& burst) {
  HDR_PRINT("\nflash_branch\n");
  HDR_LOGD("QOAI HDR FLASH MODE\n");
  burst.branch.log_inputs("hdrImplement_flash");
  const auto& s = burst.capture.exposures.sensitivity;
  HDR_LOGD(
      "flash_proportion:%f, qohdr_Sensitivity[0]:%f, qohdr_Sensitivity[1]:%f, "
      "qohdr_Sensitivity[2]:%f\n",
      flash_proportion(burst.capture), s[0], s[1], s[2]);
  return order_burst(burst.capture);
}

bool order_frames_with_eyes(CaptureBurst& burst) {
  HDR_LOGD("flash_eyes_branch");
  HDR_LOGD("QOAI HDR FLASH EYE MODE");
  burst.branch.log_inputs("hdrImplement_lowlight");
  return order_burst(burst.capture);
}

int choose_reference(CaptureBurst&) { return kReference; }

void align(CaptureBurst& burst) {
  const Capture& capture = burst.capture;
  // The check's own measures take the frames as they came, beside the alignment.
  std::optional<MotionCheck> motion;
  TaskGroup motion_check_task;
  motion_check_task.run([&] { motion.emplace(capture.images); });
  cv::Mat searched_middle;
  localAlign(capture.args)
      .process_flash(capture.images, capture.images_uv, burst.frames.y, burst.frames.uv,
                     burst.reference, &searched_middle, &burst.frames.unfilled);
  motion_check_task.wait(/*help=*/true);
  burst.scene_moved = motion->scene_moved(searched_middle);
}

void deghost(CaptureBurst& burst) {
  burst.deghosting().deghost_process_flash(burst.frames.y, burst.frames.uv, burst.reference,
                                           burst.frames.unfilled);
  burst.fusion_reference = fusion_reference(burst.args());
  burst.thumbnails = binned_frames(burst.frames);
  HDR_LOGD("cyfcyf %f, %d", flash_proportion(burst.capture), burst.args().ev_pos_value);
}

// The flash changes the light too much for motion to be repaired with confidence.
void deliver(CaptureBurst& burst, ClImage& fused_luma) {
  if (burst.scene_moved) {
    burst.capture.deliver_fallback();
  } else {
    deliver_fused(burst, fused_luma);
  }
}

}  // namespace flash_capture
}  // namespace qohdr
