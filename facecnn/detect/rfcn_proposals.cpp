#include "facecnn/detect/rfcn_proposals.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "facecnn/math/fixed_point.h"
#include "facecnn/math/matrix.h"

namespace facecnn {
namespace {

// The anchors of the cell at the origin.
constexpr std::array<FloatBox, 5> RfcnAnchorTable = {{
    {-4.75f, -4.75f, 14.25f, 14.25f},
    {-14.75f, -14.75f, 24.25f, 24.25f},
    {-34.75f, -34.75f, 44.25f, 44.25f},
    {-74.75f, -74.75f, 84.25f, 84.25f},
    {-154.75f, -154.75f, 164.25f, 164.25f},
}};
constexpr int kAnchors = RfcnAnchorTable.size();
constexpr int kClasses = 2;  // background and face
constexpr int kBins = 3;
constexpr float kMapScale = 0.0625f;

bool HasExpectedShapes(const RfcnOutputs& outputs) {
  const auto has_channels = [](const FloatBlob& blob, int channels) {
    return blob.shape.c == channels && std::ssize(blob.values) == channels * blob.shape.plane();
  };
  return has_channels(outputs.class_scores, kClasses * kAnchors) &&
         has_channels(outputs.box_deltas, 4 * kAnchors) &&
         has_channels(outputs.class_maps, kClasses * kBins * kBins) &&
         has_channels(outputs.box_maps, 4 * kClasses * kBins * kBins) &&
         outputs.box_deltas.shape.h == outputs.class_scores.shape.h &&
         outputs.box_deltas.shape.w == outputs.class_scores.shape.w;
}

// The softmax of two logits, in a form that does not overflow.
float FaceProbability(float background, float face) {
  return 1 / (1 + std::exp(background - face));
}

// Whether the boxes, in whole pixels, share at least half of their union.
bool MostlyOverlap(const FloatBox& a, const FloatBox& b) {
  const auto shared_side = [](float begin, float end) {
    return std::trunc(double{end}) - std::trunc(double{begin});
  };
  const auto area = [](const FloatBox& box) {
    return double{std::trunc((box.x2 - box.x1) * (box.y2 - box.y1))};
  };
  const double width = shared_side(std::max(a.x1, b.x1), std::min(a.x2, b.x2));
  const double height = shared_side(std::max(a.y1, b.y1), std::min(a.y2, b.y2));
  const double shared = width * height;
  return width > 0 && height > 0 && 0.5 * (area(a) + area(b) - shared) <= shared;
}

void MergeProposal(RfcnProposals& proposals, const RfcnProposal& proposal) {
  const auto same = std::ranges::find_if(
      proposals, [&](const RfcnProposal& known) { return MostlyOverlap(known.box, proposal.box); });
  if (same == proposals.end()) {
    proposals.push_back(proposal);
  } else if (same->score < proposal.score) {
    *same = proposal;
  }
}

RfcnProposals CollectProposals(const RfcnProposalConfig& config, const RfcnOutputs& outputs) {
  const FixedBlobShape& shape = outputs.class_scores.shape;
  const std::vector<float> logits = TransposeChwToHwc(outputs.class_scores);
  RfcnProposals proposals;
  for (int y = 0; y < shape.h; ++y) {
    for (int x = 0; x < shape.w; ++x) {
      const float* cell = &logits[(y * shape.w + x) * shape.c];
      for (int anchor = 0; anchor < kAnchors; ++anchor) {
        const float score = FaceProbability(cell[anchor], cell[anchor + kAnchors]);
        if (score < config.min_score) continue;
        MergeProposal(proposals,
                      {DecodeRfcnProposal(config, outputs.box_deltas, x, y, anchor), score});
      }
    }
  }
  return proposals;
}

// The mean over the region's bins of each output of the maps.
std::vector<float> Vote(const FloatBlob& maps, const FloatBox& region) {
  constexpr int kVotes = kBins * kBins;
  std::vector<float> means(maps.shape.c / kVotes);
  const std::vector<float> bins =
      PsRoiPoolBilinear(maps, region, {static_cast<int>(means.size()), kBins, kMapScale});
  for (size_t i = 0; i < means.size(); ++i) {
    const auto first = bins.begin() + i * kVotes;
    means[i] = std::accumulate(first, first + kVotes, 0.0f) / kVotes;
  }
  return means;
}

float IntersectionOverUnion(const FloatBox& a, const FloatBox& b) {
  const auto area = [](const FloatBox& box) {
    return (box.x2 - box.x1 + 1) * (box.y2 - box.y1 + 1);
  };
  const float shared = std::max(std::min(a.x2, b.x2) - std::max(a.x1, b.x1) + 1, 0.0f) *
                       std::max(std::min(a.y2, b.y2) - std::max(a.y1, b.y1) + 1, 0.0f);
  return shared / (area(a) + area(b) - shared);
}

std::pair<float, float> RefineSide(float first, float last, float shift, float log_growth) {
  const float side = last - first + 1;
  const auto centre = static_cast<float>(first + 0.5 * (side - 1));
  const float new_centre = shift * side + centre;
  const double reach = 0.5 * (double{std::exp(log_growth) * side} - 1);
  return {static_cast<float>(new_centre - reach), static_cast<float>(new_centre + reach)};
}

}  // namespace

RfcnProposals GenerateRfcnProposals(const RfcnProposalConfig& config, const RfcnOutputs& outputs,
                                    Size input_size, size_t capacity) {
  if (!HasExpectedShapes(outputs)) return {};
  RfcnProposals proposals = CollectProposals(config, outputs);
  if (config.pre_nms_cap > 0 && config.pre_nms_cap < std::ssize(proposals)) {
    proposals.resize(config.pre_nms_cap);
  }
  ClipRfcnProposals(proposals, input_size);
  FilterRfcnProposalsBySize(proposals, config.min_box_side);
  return ScoreRfcnProposals(config, outputs, proposals, capacity);
}

FloatBox DecodeRfcnProposal(const RfcnProposalConfig& config, const FloatBlob& box_deltas, int x,
                            int y, int anchor) {
  const FloatBox& base = RfcnAnchorTable[anchor];
  const auto left = static_cast<float>(x * config.feature_stride);
  const auto top = static_cast<float>(y * config.feature_stride);
  const float* deltas = &box_deltas.values[((y * box_deltas.shape.w + x) * kAnchors + anchor) * 4];
  return RefineBox({base.x1 + left, base.y1 + top, base.x2 + left, base.y2 + top},
                   {deltas[0], deltas[1], deltas[2], deltas[3]});
}

FloatBox RefineBox(const FloatBox& box, const BoxDeltas& deltas) {
  const auto [x1, x2] = RefineSide(box.x1, box.x2, deltas.dx, deltas.dw);
  const auto [y1, y2] = RefineSide(box.y1, box.y2, deltas.dy, deltas.dh);
  return {x1, y1, x2, y2};
}

void ClipRfcnProposals(RfcnProposals& proposals, Size size) {
  const auto x = [&](float value) { return std::clamp<float>(value, 0, size.width - 1); };
  const auto y = [&](float value) { return std::clamp<float>(value, 0, size.height - 1); };
  for (auto& [box, score] : proposals) box = {x(box.x1), y(box.y1), x(box.x2), y(box.y2)};
}

void FilterRfcnProposalsBySize(RfcnProposals& proposals, int min_side) {
  std::erase_if(proposals, [min_side](const RfcnProposal& proposal) {
    const FloatBox& box = proposal.box;
    return Truncate(box.x2 - box.x1) < min_side || Truncate(box.y2 - box.y1) < min_side;
  });
}

RfcnProposals ScoreRfcnProposals(const RfcnProposalConfig& config, const RfcnOutputs& outputs,
                                 const RfcnProposals& proposals, size_t capacity) {
  RfcnProposals faces;
  for (const RfcnProposal& proposal : proposals) {
    const std::vector<float> logits = Vote(outputs.class_maps, proposal.box);
    const float score = FaceProbability(logits[0], logits[1]);
    if (score >= config.min_rescored_score) {
      const std::vector<float> votes = Vote(outputs.box_maps, proposal.box);
      const float* deltas = &votes[4 * config.class_index];
      faces.push_back(
          {RefineBox(proposal.box, {deltas[0], deltas[1], deltas[2], deltas[3]}), score});
    }
  }
  faces = NmsRfcnProposals(faces, std::min<size_t>(config.output_cap, capacity),
                           config.overlap_threshold, config.min_score);
  for (RfcnProposal& face : faces) face.score *= 100;
  return faces;
}

RfcnProposals NmsRfcnProposals(const RfcnProposals& proposals, size_t most_kept,
                               float overlap_threshold, float score_floor) {
  RfcnProposals kept;
  for (const RfcnProposal& proposal : proposals) {
    if (kept.size() == most_kept) break;
    if (proposal.score < score_floor) {
      kept.push_back(proposal);
      break;
    }
    const auto suppresses = [&](const RfcnProposal& earlier) {
      return IntersectionOverUnion(earlier.box, proposal.box) >= overlap_threshold;
    };
    if (std::ranges::none_of(kept, suppresses)) kept.push_back(proposal);
  }
  return kept;
}

std::vector<float> TransposeChwToHwc(const FloatBlob& planar) {
  std::vector<float> by_cell = planar.values;
  TransposeMatrixF32(by_cell.data(), planar.shape.c, planar.shape.plane(), nullptr);
  return by_cell;
}

}  // namespace facecnn
