// Brings every exposure of a capture into register with the reference.
//
// A frame is first moved by one homography for the camera's motion (global/), then by a dense flow
// for what is left: parallax and things that move (flow/). Frames come darkest first, as luma
// (CV_8UC1) and chroma (CV_8UC2) planes of one size. A frame that cannot be aligned is no error:
// each entry has its fallback. Lists or planes that do not fit raise before anything is written.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "align/cut_out_cells.h"
#include "align/flow/flow.h"
#include "gpu/cl_image.h"
#include "support/capture_args.h"
#include "support/thread_pool.h"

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
  // frame that has none, from the brightest down. `unfilled`, if given, gets each frame's cells
  // that its warp drew from beyond its edge (align/warp/unfilled_cells.h), empty for the reference
  // and for a frame replaced by it. `cut_outs`, if given, gets each frame's cells where a thing
  // that moved far by itself was cut out of it, if it is a darker frame. Returns 0.
  int process_zoom(const std::vector<cv::Mat>& y_mats, const std::vector<cv::Mat>& uv_mats,
                   const SharedImages& y_clis, const SharedImages& uv_clis, int ref,
                   bool& global_align_failed, std::vector<cv::Mat>* unfilled = nullptr,
                   std::vector<CutOutCells>* cut_outs = nullptr) const;

  // The entries below only read the frames. Their flows have one vector per 16x16 pixels.

  // For the selfie capture, whose reference is frame 2 of three. bracket/layouts.h tells what
  // becomes of that and of other bursts, and which flows are returned; they are in full-size
  // pixels. Four frames with `ref` 1 end up in the order darker, reference, brighter, spare. With a
  // `ref` above 2 nothing is done. With `ref` 2 only, `unfilled` and `cut_outs`, if given, are
  // filled as process_zoom() fills them, though of a cut-out only the place that it filled.
  std::vector<FlowPair> process(const std::vector<cv::Mat>& y_mats,
                                const std::vector<cv::Mat>& uv_mats, SharedImages& y_clis,
                                SharedImages& uv_clis, int ref, bool& global_align_failed,
                                TaskGroup* earlier_work = nullptr,
                                std::vector<cv::Mat>* unfilled = nullptr,
                                std::vector<CutOutCells>* cut_outs = nullptr) const;

  // For the V2 capture: three frames, and `ref` 1 or 2. Returns the flows of the two other frames
  // in their order, in half-size pixels and each less its mean. Only `ref` 1 sets the two findings:
  // whether frame 0 has no homography, and its measure_global_ghost(). `unfilled`, if given, is
  // filled as process_zoom() fills it, with `ref` 1 for the brighter frame alone so far. Only
  // `ref` 1 fills `untrusted_dark_cells`, if given, with the cells (image/cell_map.h) where the
  // aligned frame 0 still shows a thing that moved far by itself at the thing's own place; empty
  // where it shows none. With `ref` 2 the darker frames' things that moved far are cut out and
  // the places that they hid filled, as in the selfie's chain, and `cut_outs`, if given, gets
  // those places as the selfie's process() gives them.
  std::vector<FlowPair> process(const std::vector<cv::Mat>& y_mats,
                                const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                                const SharedImages& uv_clis, int ref, bool& global_align_failed,
                                int& global_ghost, std::vector<cv::Mat>* unfilled = nullptr,
                                cv::Mat* untrusted_dark_cells = nullptr,
                                std::vector<CutOutCells>* cut_outs = nullptr) const;

  // For the flash captures. Fills the images up to the reference, and with `ref` 1 those of
  // frame 2. With `ref` 2, `searched_middle`, if given, receives the luma of frame 1, binned by 4,
  // as the search alone would align it: where a thing moved, it keeps what the search found there.
  // `unfilled`, if given, gets each frame's cells that either of its warps drew from beyond its
  // edge (align/warp/unfilled_cells.h), empty for the frames that are not darker.
  void process_flash(const std::vector<cv::Mat>& y_mats, const std::vector<cv::Mat>& uv_mats,
                     const SharedImages& y_clis, const SharedImages& uv_clis, int ref,
                     cv::Mat* searched_middle = nullptr,
                     std::vector<cv::Mat>* unfilled = nullptr) const;

  // For the low-light capture whose frame 0 is darker than the rest. The others are aligned only in
  // a burst of four, else copied; in a burst of four, frame 0's thing that moved far by itself is
  // carried onto the reference's as the zoom alignment carries it. `global_ok` tells whether frame
  // 0 has a homography. `untrusted_dark_cells`, if given, receives the map of the cells where
  // frame 0's warp distorts it (align/warp/distorted_cells.h), and where it still shows such a
  // thing at the thing's own place.
  void process_ll_v2(const std::vector<cv::Mat>& y_mats, const std::vector<cv::Mat>& uv_mats,
                     const SharedImages& y_clis, const SharedImages& uv_clis, int ref,
                     bool& global_ok, cv::Mat* untrusted_dark_cells = nullptr) const;

  // Fills the images of the reference, of the darker frame before it and, unless `skip_equal`, of
  // the equally exposed frame after it.
  // No capture calls this; its tests do.
  void process_darker_equal_light(const std::vector<cv::Mat>& y_mats,
                                  const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                                  const SharedImages& uv_clis, int ref, bool skip_equal) const;

  // Fills the images up to the reference.
  // No capture calls this; its tests do.
  void process_bokeh(const std::vector<cv::Mat>& y_mats, const std::vector<cv::Mat>& uv_mats,
                     const SharedImages& y_clis, const SharedImages& uv_clis, int ref) const;

  // Three frames on the CPU alone, into the caller's frame buffers (packed luma, then packed
  // chroma). Returns the flows of the two other frames in their order, each less its mean.
  // No capture calls this; its tests do.
  std::vector<FlowPair> process(const std::vector<cv::Mat>& src_y,
                                const std::vector<cv::Mat>& src_uv, std::vector<cv::Mat>& out,
                                int ref) const;

 private:
  // A rear camera's flow stops at level 2, unless a chain of frames hangs on the reference.
  int finest_level(int ref) const { return ref == 2 || args_.meta.is_selfie() ? 1 : 2; }

  HdrImplementArgs args_;
};

}  // namespace qohdr
