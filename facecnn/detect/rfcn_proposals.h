// The second half of a two-stage face network: region proposals from five square anchors in each
// cell, scored again and refined by position-sensitive maps, then thinned out.
#pragma once

#include <vector>

#include "facecnn/detect/ps_roi_pool.h"
#include "facecnn/image/image.h"

namespace facecnn {

struct RfcnProposalConfig {
  int pre_nms_cap = 6000;  // the first so many proposals go on, whatever their scores
  float overlap_threshold = 0.7f;
  float min_score = 0.01f;
  float min_rescored_score = 0.2f;
  int output_cap = 300;
  int class_index = 1;      // whose box regression refines the proposals
  int feature_stride = 16;  // input pixels for each cell
  int min_box_side = 12;    // input pixels
};

struct RfcnOutputs {
  FloatBlob class_scores;  // planar: the background logits of the 5 anchors, then their face logits
  FloatBlob box_deltas;    // by cell, then anchor: dx, dy, dw, dh
  FloatBlob class_maps;    // planar: 3 x 3 bins for background and face
  FloatBlob box_maps;      // planar: 3 x 3 bins for dx, dy, dw, dh of background and face
};

struct RfcnProposal {
  FloatBox box;
  float score;
};
using RfcnProposals = std::vector<RfcnProposal>;

// A shift in sides of the box, and the logarithms of its growth.
struct BoxDeltas {
  float dx, dy, dw, dh;
};

// The whole stage. At most `capacity` faces, with scores from 0 to 100; none if an output has the
// wrong shape.
RfcnProposals GenerateRfcnProposals(const RfcnProposalConfig& config, const RfcnOutputs& outputs,
                                    Size input_size, size_t capacity);

// Its steps:

// The box that an anchor of cell (x, y) proposes.
FloatBox DecodeRfcnProposal(const RfcnProposalConfig& config, const FloatBlob& box_deltas, int x,
                            int y, int anchor);
FloatBox RefineBox(const FloatBox& box, const BoxDeltas& deltas);
void ClipRfcnProposals(RfcnProposals& proposals, Size size);
void FilterRfcnProposalsBySize(RfcnProposals& proposals, int min_side);

// Scores the proposals by the maps, refines those that pass, and suppresses overlaps.
RfcnProposals ScoreRfcnProposals(const RfcnProposalConfig& config, const RfcnOutputs& outputs,
                                 const RfcnProposals& proposals, size_t capacity);

// Greedy in the given order, not by score: a proposal suppresses later ones that overlap it by
// `overlap_threshold`. The first below `score_floor` is the last that is kept.
RfcnProposals NmsRfcnProposals(const RfcnProposals& proposals, size_t most_kept,
                               float overlap_threshold, float score_floor);

std::vector<float> TransposeChwToHwc(const FloatBlob& planar);

}  // namespace facecnn
