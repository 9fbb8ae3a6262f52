#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "deghost/dark_mask.h"
#include "deghost/gpu_frame.h"

namespace qohdr {

// The frames that a path works on. A repair changes the full-size frame only.
struct Burst {
  explicit Burst(GpuFrames aligned);
  // Of frames whose binned copies are at hand: `binned` holds them, in the frames' order.
  Burst(GpuFrames aligned, std::vector<BinnedFrame> binned);

  int count() const { return static_cast<int>(frames.size()); }
  cv::Size size() const { return frames[0].size(); }

  // Frames 0 to 2, which are in order of brightness when frame 1 is the reference.
  BgrBracket bracket() const { return {binned[0].bgr, binned[1].bgr, binned[2].bgr}; }

  // The binned frames, for the fusion. They share their pixels with `binned`.
  std::vector<cv::Mat> binned_nv12() const;

  // A dark mask that trusts everything.
  cv::Mat all_still() const;

  // Where the alignment had nothing of frame i to show, as a CV_8UC1 mask of `size` over the
  // frame: 255 there and one pixel of `size` around, since a blend that stretches a map over the
  // frame mixes neighbouring pixels of it; 0 elsewhere. Empty where nothing is unfilled.
  cv::Mat unfilled_mask(int i, cv::Size size) const;

  // Of unfilled_mask(i) at the binned size, the pixels where the stretch shows as a streak: where
  // the scene, as the binned frame `reference` shows it, varies more along the stretch, away from
  // the nearest edge, than across it. Where the scene runs along the stretch, such as waves along
  // the edge, the stretched edge passes for the scene, and in a highlight it may be all the frame
  // has of it. Whether the reference has better to give there is the caller's to judge.
  cv::Mat unfilled_streaks(int i, int reference) const;

  GpuFrames frames;
  std::vector<BinnedFrame> binned;  // by 4
  // Per frame, its cells of 8 x 8 pixels that the alignment had nothing of it to show in, not 0
  // there; or empty, where the alignment does not tell.
  std::vector<cv::Mat> unfilled_cells;
  // Per frame, the place that the alignment filled from the reference where a thing that moved hid
  // it, not 0 there: a prediction, not what the frame saw. A CV_8UC1 map of any size, stretched
  // over the frame; or empty.
  std::vector<cv::Mat> filled_places;
  // Per frame, its cells of 8 x 8 pixels where its flow followed a thing that moved and read a
  // place where it keeps to the camera, not 0 there; or empty, where the alignment does not tell.
  std::vector<cv::Mat> copied_cells;

  // filled_places[i], or empty.
  cv::Mat filled(int i) const;
};

// Where the alignment had nothing of a frame of `frame` size to show, by its cells of 8 x 8 pixels
// (`cells`, not 0 there), as Burst::unfilled_mask() gives it.
cv::Mat unfilled_mask(const cv::Mat& cells, cv::Size frame, cv::Size size);

// Binned: 255 where `darker`, matched to the tones of `brighter` (two frames of a burst, binned
// BGR), keeps within some grey levels of it on average over the pixels just inside the place that
// the alignment had nothing of a darker frame to show in (`unfilled`, binned) and near each pixel;
// 0 elsewhere. Where water moved between the exposures each frame shows other waves, and where the
// reference veils them in its glare or its blur it shows none: the one frame over the other's edge
// would then be a band as plain as the stretch.
cv::Mat agrees_beside(const cv::Mat& darker, const cv::Mat& brighter, const cv::Mat& unfilled);

}  // namespace qohdr
