/*
 * Holds the checked input of one capture and gives the fusion steps access to its frames,
 * thumbnails and dark masks. The constructor rejects inconsistent frames or masks before anything
 * is computed from them. make_thumbnails() fills hdr_data, which thumbnail() reads, so it has to
 * run first; deliver_chroma() hands the merged chroma back.
 */
#include "fusion/stages/merge_state.h"

#include <algorithm>
#include <cmath>

#include "fusion/stages/fusion_dump.h"
#include "fusion/statistics/thumbnails.h"
#include "neon/nv12.h"
#include "support/check.h"
#include "support/log.h"

namespace qohdr {

MergeState::MergeState(FusionInput input, const HdrImplementArgs& args, HDRData& data,
                       cv::Mat& chroma, exif_needed_info& debug_info)
    : FusionInput(std::move(input)),
      hdrargs(args),
      hdr_data(data),
      uv_output(chroma),
      debug_info(debug_info) {
  // The first frame must be known to exist before its size is read, as that size is the measure
  // for all other frames and masks.
  QO_ASSERT(!y_images.empty() && y_images[0] && uv_images.size() == y_images.size());
  img_size = y_images[0]->dims();
  for (size_t i = 0; i < y_images.size(); ++i) {
    QO_ASSERT(y_images[i] && uv_images[i] && is_nv12(*y_images[i], *uv_images[i]));
    QO_ASSERT(y_images[i]->dims() == img_size);
  }
  for (const cv::Mat& mask : dark_masks) {
    QO_ASSERT(mask.empty() || (mask.type() == CV_8UC1 && mask.size() == img_size));
  }
  // The finest level counts too, hence the 1: a shorter side of 3000 gives a depth of 11 and up to
  // 12 levels.
  pyr_levels = std::min(args.max_pyr_levels, pyramid_depth(img_size) + 1);
}

bool MergeState::ExtraP() const { return camera_id() == REAR_EXTRA_WIDE && !faces.empty(); }

void MergeState::make_thumbnails() { fill_thumbnails(hdr_data, img_size, y_images.size()); }

FrameThumbnail MergeState::thumbnail(int frame) const {
  return {luma_eighth(frame), nv12_chroma(hdr_data.YUV_bin4[frame])};
}

void MergeState::require_frame_count(int count) const {
  if (frame_cnt() == count) return;
  // Logged first because the failure message does not carry the count.
  HDR_PRINT("Cannot handle count of images: %d\n", frame_cnt());
  QO_FAIL("a frame count that this fusion does not take");
}

void MergeState::require_reference(int position) const { QO_ASSERT(reference == position); }

void MergeState::log_frames() const {
  HDR_LOGW(kLogLevelDebug, "isFront_Flag %d\n", is_front());
  HDR_LOGW(kLogLevelDebug, "frame_cnt %d\n", frame_cnt());
}

// An index past the end gives an empty mask, the same as a frame without one.
cv::Mat MergeState::dark_mask(size_t index) const {
  return index < dark_masks.size() ? dark_masks[index] : cv::Mat();
}

// Without a mask the result is 255 everywhere, so callers get an image in either case.
SharedImage MergeState::upload_dark_mask(size_t index) const {
  if (!dark_mask(index).empty()) return make_cli_copy(dark_masks[index]);
  SharedImage trust_all = make_cli(img_size, CV_8UC1);
  trust_all->set_to_255();
  return trust_all;
}

// Unlike upload_dark_mask(), an empty mask becomes a null entry here, which keeps the positions in
// step with dark_masks; users must test for it.
SharedImages MergeState::upload_dark_masks() const {
  SharedImages masks;
  for (const cv::Mat& mask : dark_masks)
    masks.push_back(mask.empty() ? nullptr : make_cli_copy(mask));
  return masks;
}

void MergeState::log_masks() const {
  HDR_PRINT("-----------hdr_type %d   dark_masks size %zu----------\n",
            hdrargs.meta.config.hdr_type, dark_masks.size());
}

void MergeState::dump_dark_masks() const {
  for (size_t i = 0; i < dark_masks.size(); ++i) {
    if (!dark_masks[i].empty()) dump_mat_indexed_if_enabled(dark_masks[i], "DARK_MASK", i);
  }
}

void MergeState::deliver_chroma(const ClImage& merged_chroma) const {
  if (hdrargs.host_wants_output()) merged_chroma.download(uv_output);
  HDR_LOGW(kLogLevelDebug, "end!!!!\n");
}

// The whole part of the base-2 logarithm of the shorter side, which must not be 0.
int pyramid_depth(cv::Size size) {
  constexpr float kLn2 = 0.693147182f;
  return static_cast<int>(std::log(static_cast<float>(std::min(size.width, size.height))) / kLn2);
}

}  // namespace qohdr
