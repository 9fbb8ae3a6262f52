// A body that moved by itself between the exposures, as a head turns a few pixels, whether the
// camera was held still or shook. Its cells move together beyond the camera's motion, as the whole
// frame does under shake, but over a part of the frame only, and far enough that no search's chance
// match in water comes close.
#pragma once

#include <opencv2/core.hpp>

#include "align/flow/flow.h"

namespace qohdr {

// The cells (255 on the flow's grid) of the bodies that moved by themselves in a searched level-1
// `flow`, found against the camera's level-1 flow `camera` (empty: a camera held still, or one
// whose motion a global warp took out before the search) and a reference whose luma is `reference`
// (of any size: it is averaged over the flow's cells); none (all 0) when nothing did. A body grows
// from a seed: a connected part of the cells that the reference shows unclipped, whose flow leaves
// the camera's motion, and the search's start, by a few pixels and agrees with its neighbours', a
// sizeable share of the frame, all of it moving as one. It takes in every cell joined to the seed
// that moves with it, clipped ones too, and the cells it encloses.
cv::Mat moved_body_cells(const Flow& flow, const cv::Mat& reference, const Flow& camera = {});

// A darker frame's searched flow over the bodies that moved by themselves, kept for them through
// the rules that send cells back to the camera's motion. Those rules are for water whose ripples
// changed, and a head turned a few pixels looks to them like such water where the reference clips:
// they would bring it only part of the way and double its hair.
class BodiesOwnFlow {
 public:
  // The bodies in the searched level-1 `flow` of a frame, against the camera's flow
  // (moved_body_cells()).
  static BodiesOwnFlow found(const Flow& flow, const cv::Mat& reference, const Flow& camera = {});
  // Over given `cells` (255 on the flow's grid; may be empty): for a frame aligned onto its aligned
  // neighbour, those of the neighbour's bodies, which the neighbour shows where the reference does.
  BodiesOwnFlow(const Flow& flow, const cv::Mat& cells);

  const cv::Mat& cells() const { return cells_; }
  // Puts the searched flow back over the bodies' cells.
  void restore(Flow& flow) const;

 private:
  cv::Mat cells_;  // empty when there is no body
  Flow searched_;  // over those cells
};

}  // namespace qohdr
