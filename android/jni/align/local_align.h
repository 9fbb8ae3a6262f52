// Brings every exposure of a capture into register with the reference.
//
// A frame is first moved by one homography for the camera's motion (global/), then by a dense flow
// for what is left: parallax and things that move (flow/). Frames come darkest first, as luma
// (CV_8UC1) and chroma (CV_8UC2) planes of one size. A frame that cannot be aligned is no error:
// each entry has its fallback. Lists or planes that do not fit raise before anything is written.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/flow/flow.h"
#include "gpu/cl_image.h"
#include "support/capture_args.h"

namespace qohdr {

class localAlign {
 public:
  explicit localAlign(HdrImplementArgs args) : args_(std::move(args)) {}

  // For the normal, bokeh and three-frame low-light captures, at any zoom: the reference shows the
  // region `meta.cropSize` of the other frames. Every frame ends up in its GPU images in the
  // reference's view; one that cannot be trusted is replaced by the reference.
  //
  // The planes of the other frames serve as working memory and are overwritten.
  // `global_align_failed` is cleared by each frame that has a homography and set by each brighter
  // frame that has none, from the brightest down. Returns 0.
  int process_zoom(const std::vector<cv::Mat>& y_mats, const std::vector<cv::Mat>& uv_mats,
                   const SharedImages& y_clis, const SharedImages& uv_clis, int ref,
                   bool& global_align_failed) const;

  // For the selfie capture. Returns the flows that it computed.
  std::vector<FlowPair> process(const std::vector<cv::Mat>& y_mats,
                                const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                                const SharedImages& uv_clis, int ref,
                                bool& global_align_failed) const;

  // For the V2 capture.
  std::vector<FlowPair> process(const std::vector<cv::Mat>& y_mats,
                                const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                                const SharedImages& uv_clis, int ref, bool& global_ghost,
                                int& global_ghost_sum) const;

  // For the flash captures.
  void process_flash(const std::vector<cv::Mat>& y_mats, const std::vector<cv::Mat>& uv_mats,
                     const SharedImages& y_clis, const SharedImages& uv_clis, int ref) const;

  // For the four-frame low-light capture.
  void process_ll_v2(const std::vector<cv::Mat>& y_mats, const std::vector<cv::Mat>& uv_mats,
                     const SharedImages& y_clis, const SharedImages& uv_clis, int ref,
                     bool& dark_is_aligned) const;

  // Three frames on the CPU alone, into the caller's frame buffers (packed luma, then packed
  // chroma). Returns the flows of the two other frames in their order, each less its mean.
  std::vector<FlowPair> process(const std::vector<cv::Mat>& src_y,
                                const std::vector<cv::Mat>& src_uv, std::vector<cv::Mat>& out,
                                int ref) const;

 private:
  HdrImplementArgs args_;
};

}  // namespace qohdr
