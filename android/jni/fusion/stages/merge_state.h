#pragma once

#include "fusion/stages/fusion_input.h"
#include "fusion/statistics/thumbnails.h"
#include "support/capture_args.h"
#include "support/hdr_data.h"

namespace qohdr {

// What every stage of one pipeline run may read. What a stage finds out, it returns in a record of
// its own.
struct MergeState : FusionInput {
  // Throws unless the frames and masks are alike in size and type.
  MergeState(FusionInput input, const HdrImplementArgs& args, HDRData& data, cv::Mat& chroma,
             exif_needed_info& debug_info);

  int frame_cnt() const { return static_cast<int>(y_images.size()); }
  int camera_id() const { return hdrargs.meta.config.camera_id; }
  bool is_front() const { return hdrargs.meta.is_selfie(); }

  // The extra-wide camera sees a face.
  bool ExtraP() const;

  // The luma of a frame at a quarter and an eighth of its size, once make_thumbnails() has run.
  const cv::Mat& luma_quarter(int frame) const { return hdr_data.y_bin4[frame]; }
  const cv::Mat& luma_eighth(int frame) const { return hdr_data.y_bin8[frame]; }
  // The eighth-size luma and the chroma of the binned copy, of about that size.
  FrameThumbnail thumbnail(int frame) const;
  void make_thumbnails();

  // A pipeline's first steps: the frames are as many as it fuses, and its reference is where it
  // fuses that.
  void require_frame_count(int count) const;
  void require_reference(int position) const;

  // Logs the camera's side and the frame count.
  void log_frames() const;

  // Empty if deghosting made no such mask.
  cv::Mat dark_mask(size_t index) const;

  // New GPU copies. A mask that is missing is all 255 when asked for alone, and null in the list.
  SharedImage upload_dark_mask(size_t index) const;
  SharedImages upload_dark_masks() const;

  // Logs the capture's type and its number of masks.
  void log_masks() const;

  // Writes each mask that deghosting made, under the dump switch DARK_MASK.
  void dump_dark_masks() const;

  // A pipeline's last step: reads the chroma back, if the host still wants it.
  void deliver_chroma(const ClImage& merged_chroma) const;

  const HdrImplementArgs& hdrargs;
  HDRData& hdr_data;
  cv::Mat& uv_output;
  exif_needed_info& debug_info;  // the capture's, where the stages note what they chose
  cv::Size img_size;
  int pyr_levels;  // the index of the coarsest pyramid level
};

// How often the shorter side can be halved.
int pyramid_depth(cv::Size size);

}  // namespace qohdr
