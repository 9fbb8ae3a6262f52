// What passes from stage to stage of a capture: the frames, their reference, and what each stage
// found in them.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "capture/branch_scope.h"
#include "capture/capture.h"
#include "capture/faces/face_tasks.h"
#include "capture/gpu_frames.h"
#include "capture/top_padded_burst.h"
#include "deghost/deghost.h"
#include "fusion/stages/fusion_input.h"
#include "support/hdr_data.h"

namespace qohdr {

// A denoiser of the fused luma: its strength, and how much of its result the luma takes where, at
// an eighth of the frame's size: 255 all, 0 none.
struct FusedLumaDenoiser {
  float strength;
  SharedImage share;
};

struct CaptureBurst {
  CaptureBurst(Capture& capture, BranchScope& branch) : capture(capture), branch(branch) {}

  Capture& capture;  // the host's frames, in the order that the frame order leaves
  BranchScope& branch;

  // Chosen by the mode's reference rule, and followed through every exchange below.
  int reference = 1;

  // Where the fusion takes its reference, once the frames are in its order, where that is not the
  // frame that they were aligned onto. Set by the deghosting stage.
  std::optional<int> fusion_reference;

  // On the GPU: aligned onto the reference, then repaired by deghosting.
  GpuFrames frames;

  // What the alignment found.
  bool align_failed = false;  // too different for tone curves between the frames
  // The V2 alignment's findings on the darkest frame, with reference 1 only: that it has no
  // homography, and how much of the reference's highlights it contradicts after the global warp
  // (align/global_ghost.h).
  bool global_ghost = false;
  int global_ghost_sum = 0;
  // The low-light V2 alignment's: the darkest frame has a homography.
  bool dark_frame_aligned = true;

  bool scene_moved = false;  // more than the fusion can repair
  // One cell per 8x8 block of the frames, 255 where the aligned bright frame is not to be trusted;
  // empty where the mode finds none.
  cv::Mat untrusted_bright_cells;
  // The same for the aligned dark frame.
  cv::Mat untrusted_dark_cells;
  // Of a burst aligned to its brightest frame, each darker frame's cells (as above) where its flow
  // followed a thing that moved and read a place where it keeps to the camera; empty where the
  // mode finds none.
  std::vector<cv::Mat> copied_cells;

  // What deghosting made for the fusion.
  std::vector<cv::Mat> dark_masks;
  HDRData thumbnails;  // the frames binned by 4, in the order of `frames`
  DeghostVerdict verdict;
  bool bright_frame_lifts_reference = false;  // the brightest frame is the reference brightened

  // The chroma of the extra frame as it was taken, before any filter, for deghosting.
  cv::Mat zsl_uv;

  // Measured by the mode for its fusion.
  std::vector<float> sharpness;   // of the frames that a low-light capture averages
  float ev_step = kUnmeasuredEv;  // how far the dark frame lies below the reference
  FaceMask faces;                 // once the search is joined
  std::optional<FaceTask> face_search;

  // What the fusion repeats of the last capture of the same scene, and records for the next; null
  // in the modes that keep nothing between captures.
  Face_relate_para* face_lock = nullptr;

  // The low-light V2 mode's denoiser of the fused frame; nothing: no denoising.
  std::optional<FusedLumaDenoiser> denoiser;

  // The V2 modes work on copies of the host's frames padded on top.
  std::optional<TopPaddedBurst> padded;

  // Where the fused frame goes: the host's planes, or the padded ones.
  YuvPlanes& result() { return padded ? padded->result() : capture.output; }

  const HdrImplementArgs& args() const { return capture.args; }

  // Deghosting for this burst, as the frame order has left its exposure reports.
  Deghost deghosting() const { return Deghost(args(), capture.exposures.ev[0]); }

  // Exchanges two GPU frames and their thumbnails; the reference moves with its frame.
  void exchange(int a, int b);

  // Hands the frames over: the fusion may overwrite them, and frees each as soon as it is done.
  FusionInput fusion_input();
};

}  // namespace qohdr
