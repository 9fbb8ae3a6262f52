// Ghost removal, between alignment and fusion: wherever something moved between the exposures, the
// other frames are made to agree with the reference, so that the fusion paints it only once.
//
// Motion is analysed on the CPU, on frames binned by 4 or 8. The repairs are full-size blends on
// the GPU, in place.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "deghost/dark_mask.h"
#include "deghost/weight_ramp.h"
#include "gpu/cl_image.h"
#include "support/capture_args.h"
#include "support/hdr_data.h"

namespace qohdr {

// What deghosting tells the fusion besides its masks.
struct DeghostVerdict {
  // Something moved inside the reference's clipped highlights, where no mask can repair it: the
  // fusion leaves the dark frame out.
  bool discard_dark_frame = false;
  DiscardMeasures measures = {};  // for the capture's debug record
};

// One per capture, which calls one of the entry points.
//
// `Y` and `UV` are the luma and chroma planes of the aligned frames, and `ref` is the index of the
// reference. A dark mask is a full-size CV_8UC1 image, 255 where a darker frame may be used and 0
// where it moved. A burst that lacks a frame which its path needs raises cv::Exception.
class Deghost {
 public:
  // `first_ev` is the host's report for the first frame, in sixths of a stop.
  Deghost(const HdrImplementArgs& args, int first_ev) : hdrargs(args), first_ev_(first_ev) {}

  // The normal, selfie and three-frame bokeh captures, and low light with reference 2. Fills
  // `dark_masks` and `hdr.YUV_bin4`, and may discard the dark frame. `zsl_uv` is the unfiltered
  // chroma of the extra frame, if there is one. `align_flag` says that the alignment found the
  // frames too different to fit tone curves between them. `unfilled` holds, per frame, the cells
  // of 8 x 8 pixels that the alignment had nothing of the frame to show in (not 0 there), or is
  // empty: there the bright frame is repaired wholly from the reference, and the dark frame
  // repainted where its stretched edge shows as a streak. `filled` holds, per frame, the place that
  // the alignment filled from the reference where a thing that moved hid it, as a CV_8UC1 map of
  // any size stretched over the frame (not 0 there), or is empty: there the dark frame shows a
  // prediction, and a reference 1 has it repainted; with reference 2, a darker frame there does
  // not count as moved for departing, where the reference clips, in a channel that the reference
  // shows. `copied` holds, per frame, the cells where its flow followed a thing that moved and
  // read a place where it keeps to the camera (not 0 there), or is empty: with reference 2, a
  // darker frame there counts as moved where the reference clips and the other darker frame moved.
  DeghostVerdict deghost_process(SharedImages& Y, SharedImages& UV,
                                 std::vector<cv::Mat>& dark_masks, HDRData& hdr, int ref,
                                 const cv::Mat& zsl_uv = {}, bool align_flag = false,
                                 const std::vector<cv::Mat>& unfilled = {},
                                 const std::vector<cv::Mat>& filled = {},
                                 const std::vector<cv::Mat>& copied = {}) const;

  // The two-frame bokeh capture, whose reference is frame 1. Changes no frame: it only fills
  // `dark_masks` and `hdr.YUV_bin4`.
  void deghost_process_bokeh(const SharedImages& Y, const SharedImages& UV,
                             std::vector<cv::Mat>& dark_masks, HDRData& hdr, int ref) const;

  // The v2 capture of three frames. A front camera has reference 2 and gets no mask. A rear camera
  // has reference 1, gets one mask and may have its dark frame discarded. `global_ghost` and
  // `global_ghost_sum` are the two findings of the local alignment; `unfilled` as above, and
  // `untrusted_bright_cells` and `untrusted_dark_cells` (one per 8x8 block, or empty) where the
  // alignment distrusts its aligned bright or dark frame; `copied` and `filled` as above, for a
  // front camera.
  DeghostVerdict deghost_process_v2(SharedImages& Y, SharedImages& UV,
                                    std::vector<cv::Mat>& dark_masks,
                                    std::vector<cv::Mat>& yuv_bin4, int ref, bool global_ghost,
                                    int global_ghost_sum, const std::vector<cv::Mat>& unfilled = {},
                                    const cv::Mat& untrusted_bright_cells = {},
                                    const cv::Mat& untrusted_dark_cells = {},
                                    const std::vector<cv::Mat>& copied = {},
                                    const std::vector<cv::Mat>& filled = {}) const;

  // The flash captures: three frames with reference 1 or 2. Rebuilds the darker frames from the
  // reference and leaves exactly four slots, with a bright frame or a copy of slot 2 in the last.
  // `unfilled` holds, per frame, the cells that its alignment had nothing of it to show in, or
  // nothing.
  void deghost_process_flash(SharedImages& Y, SharedImages& UV, int ref,
                             const std::vector<cv::Mat>& unfilled = {}) const;

  // The low-light captures. Each leaves a rebuilt dark frame, the reference, and a bright frame
  // synthesised from the reference. `values` are the sharpness values of the frames to be fused.

  // Fuses frames `ref` and `ref + 1`; the results are in slots `ref - 1` to `ref + 1`.
  void deghost_process_ll(SharedImages& Y, SharedImages& UV, const std::vector<float>& values,
                          int ref) const;

  // Fuses the last three frames, of which `ref` is one; the results are the only slots left.
  // Without `rebuild_dark` the dark frame keeps its shadows; it is repainted where it moved either
  // way. `untrusted_dark_cells` (one per 8x8 block, or empty) are where the alignment distrusts the
  // dark frame: it is repainted there too.
  void deghost_process_ll(SharedImages& Y, SharedImages& UV, const std::vector<float>& values,
                          int ref, bool rebuild_dark,
                          const cv::Mat& untrusted_dark_cells = {}) const;

  // Fuses nothing; the results are in slots `ref - 1` to `ref + 1`. Where the alignment cut a thing
  // that moved far out of the dark frame, `searched_cells` (image/cell_map.h) mark where it looked
  // for it and `cut_cells` where it replaced most of a cell: the frame is repainted where it moved
  // among the cells searched and not cut.
  void deghost_process_ll_2Frame(SharedImages& Y, SharedImages& UV, int ref, bool rebuild_dark,
                                 const cv::Mat& searched_cells = {},
                                 const cv::Mat& cut_cells = {}) const;

  // The low-light forms for NV12 frames on the host. They only read their input, and append the
  // dark, the fused and the bright frame to `results`. No capture calls these; their tests do.

  // Fuses the last three of three to five frames; frame 0 is the dark one.
  void deghost_process_ll(const std::vector<cv::Mat>& aligned_local, std::vector<cv::Mat>& results,
                          const std::vector<float>& values, int ref) const;

  // Fuses frames 0 and 2; frame 1 is the dark one. `ref` is 0 for frame 0 and 1 for frame 2.
  void deghost_process_ll_3Frame(const std::vector<cv::Mat>& aligned_local,
                                 std::vector<cv::Mat>& results, int ref) const;

  // Upper thresholds for calc_src_weight_by_diff2, from a half-size ghost map of the bright frame:
  // strict where the map is 1 and lenient where it is 0.
  // No capture calls this; its tests do.
  cv::Mat calc_ev6_max_thre_map(const cv::Mat& ev6_ghost_map, int width, int height) const;

 private:
  WeightRamp squared_ramp() const { return {weight_thre_low_, weight_thre_high_}; }

  // Squared differences of grey levels.
  float weight_thre_low_ = 16;     // up to here a frame is fully trusted
  float weight_thre_high_ = 144;   // from here on it is not trusted at all
  float weight_thre_still_ = 400;  // the same, where no ghost is suspected

  HdrImplementArgs hdrargs;
  int first_ev_;
};

}  // namespace qohdr
