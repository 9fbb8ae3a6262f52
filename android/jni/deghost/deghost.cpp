#include "deghost/deghost.h"

#include "deghost/burst.h"
#include "deghost/channels.h"
#include "deghost/dark_mask.h"
#include "deghost/map_filters.h"
#include "deghost/moved_lights.h"
#include "deghost/paths/paths.h"
#include "deghost/tone_curves.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {

namespace {

// The bokeh mask half trusts the dark frame wherever the reference clips, whatever it shows there.
// Inside a thing that moved, which the mask refuses where the reference does not clip, the pixels
// that the reference clips are the thing too, and where the dark frame falls far below the clip in
// a channel that the reference clips, it shows what stood behind the thing; trusted by half, that
// comes through the thing in patches. 255 at those pixels, within reach of a refused one. Alone, a
// dark frame below the clip proves nothing: in a glow around the sun the curves fitted over the
// whole picture miss a channel by as much.
cv::Mat clipped_parts_of_refused_things(const cv::Mat& mask, const BinnedFrame& dark,
                                        const BinnedFrame& reference) {
  constexpr int kReach = 9;  // binned pixels, the side of the square around a refused pixel
  cv::Mat near_refused = mask == 0;
  dilate_square(near_refused, kReach);
  return contradicts_the_highlight(match_to_aligned_reference(dark.bgr, reference.bgr),
                                   reference.bgr, Contradiction::kBelowTheClip) &
         near_refused;
}

// The burst of aligned frames with what the alignment tells of each: its cells that it had nothing
// of the frame to show in, its places that it filled where a thing hid them, and its cells where
// its flow copied what lay a step away.
Burst aligned_burst(const SharedImages& Y, const SharedImages& UV,
                    const std::vector<cv::Mat>& unfilled, const std::vector<cv::Mat>& filled,
                    const std::vector<cv::Mat>& copied) {
  Burst burst(frames_of(Y, UV));
  burst.unfilled_cells = unfilled;
  burst.filled_places = filled;
  burst.copied_cells = copied;
  return burst;
}

}  // namespace

DeghostVerdict Deghost::deghost_process(SharedImages& Y, SharedImages& UV,
                                        std::vector<cv::Mat>& dark_masks, HDRData& hdr, int ref,
                                        const cv::Mat& zsl_uv, bool align_flag,
                                        const std::vector<cv::Mat>& unfilled,
                                        const std::vector<cv::Mat>& filled,
                                        const std::vector<cv::Mat>& copied) const {
  HDR_LOGD("use zsl input: %d\n", hdrargs.use_zsl_input);
  Burst burst = aligned_burst(Y, UV, unfilled, filled, copied);
  HDR_LOGD("FrameNumber %d\n", burst.count());

  const bool rear = !hdrargs.meta.is_selfie();
  DeghostVerdict verdict;
  if (ref == 0 && hdrargs.five_frames) {
    dark_masks = deghost_stagger_reference_0(burst, hdrargs.extra_frame_usable ? zsl_uv : cv::Mat(),
                                             squared_ramp());
  } else if (ref == 1 && hdrargs.five_frames) {
    dark_masks = deghost_stagger_reference_1(burst);
  } else if (ref == 0 && rear) {
    dark_masks = deghost_reference_0(burst);
  } else if (ref == 1 && rear) {
    const JudgedMask judged =
        deghost_reference_1(burst, hdrargs, first_ev_, align_flag, squared_ramp());
    dark_masks = {judged.mask};
    verdict.discard_dark_frame = judged.discard_dark_frame;
    verdict.measures = judged.measures;
  } else if (ref == 2 || !rear) {
    HDR_LOGD("deghost ref : 2\n");
    QO_ASSERT(ref == 2);
    fill_from_reference_2(burst, CurveFix::kFlattenHighlights);
    dark_masks = {burst.all_still()};
  }
  hdr.YUV_bin4 = burst.binned_nv12();
  return verdict;
}

void Deghost::deghost_process_bokeh(const SharedImages& Y, const SharedImages& UV,
                                    std::vector<cv::Mat>& dark_masks, HDRData& hdr, int ref) const {
  const Burst burst(frames_of(Y, UV));
  hdr.YUV_bin4 = burst.binned_nv12();
  HDR_LOGD("FrameNumber %d\n", burst.count());

  if (ref == 1) {
    HDR_LOGD("deghost bokeh ref : 1\n");
    QO_ASSERT(burst.count() >= 2);
    const BinnedFrame& dark = burst.binned[0];
    const BinnedFrame& reference = burst.binned[1];
    cv::Mat mask = bokeh_binned_dark_mask(reference.bgr, dark.bgr);
    mask.setTo(0, clipped_parts_of_refused_things(mask, dark, reference));
    // The mask half trusts the dark frame where the reference clips, for the highlight that it
    // may hold there; where a light moved that only the reference shows, it holds what stood
    // behind the light, and the fusion, which takes the dark frame wherever the reference is
    // bright, would make the light grey. There the dark frame shows it as the reference does.
    if (const cv::Mat lights = show_moved_lights_as_the_reference(
            burst.frames[0], burst.frames[1], dark, reference, mask < kMarked, mask);
        !lights.empty()) {
      mask.setTo(kMarked, lights);
    }
    dark_masks = {enlarged(mask, burst.size())};
  } else if (hdrargs.meta.is_selfie() || ref == 0) {
    HDR_LOGD("deghost bokeh ref : %d\n", hdrargs.meta.is_selfie() ? 2 : 0);
    QO_ASSERT(false);
  }
}

DeghostVerdict Deghost::deghost_process_v2(
    SharedImages& Y, SharedImages& UV, std::vector<cv::Mat>& dark_masks,
    std::vector<cv::Mat>& yuv_bin4, int ref, bool global_ghost, int global_ghost_sum,
    const std::vector<cv::Mat>& unfilled, const cv::Mat& untrusted_bright_cells,
    const cv::Mat& untrusted_dark_cells, const std::vector<cv::Mat>& copied,
    const std::vector<cv::Mat>& filled) const {
  const size_t frameNumber = Y.size();
  QO_ASSERT(frameNumber >= 2 && frameNumber <= 3);
  Burst burst = aligned_burst(Y, UV, unfilled, filled, copied);

  DeghostVerdict verdict;
  if (hdrargs.meta.is_selfie()) {
    HDR_LOGD("deghost normal ref 2, front camera\n");
    QO_ASSERT(ref == 2);
    fill_from_reference_2(burst, CurveFix::kNone);
    dark_masks.clear();
  } else {
    QO_ASSERT(ref == 1);
    const JudgedMask judged =
        deghost_reference_1_v2(burst, global_ghost, global_ghost_sum, squared_ramp(),
                               untrusted_bright_cells, untrusted_dark_cells);
    dark_masks = {judged.mask};
    verdict.discard_dark_frame = judged.discard_dark_frame;
  }
  yuv_bin4 = burst.binned_nv12();
  return verdict;
}

}  // namespace qohdr
